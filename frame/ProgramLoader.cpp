/*
 * Builds Direct3D shader objects from bytecode held in the module's resources. Each loader opens
 * the resource, has CheckResource confirm it is usable, creates into local pointers and moves them
 * to the caller's only at the end, so a failure leaves the caller's objects as they were.
 */
#include "frame/ProgramLoader.h"

namespace OrvaMediaAPI::Impl {

// Must match QuadVertex: three 4-byte floats of position put the texture coordinate at byte 12,
// and its two floats end the vertex at byte 20.
const D3D11_INPUT_ELEMENT_DESC kQuadInputLayout[2] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

namespace {

// The default S_OK serves steps that fail without a platform result, so success must be judged by
// failedStep and not by hr.
ProgramOutcome Fail(ProgramStep step, HRESULT hr = S_OK) {
    ProgramOutcome outcome;
    outcome.failedStep = step;
    outcome.hr = hr;
    return outcome;
}

ProgramOutcome CheckResource(const ProgramResource& resource) {
    if (!resource.Module() || !resource.Resource() || !resource.Loaded()) return Fail(ProgramStep::Module);
    if (!resource.Bytes()) return Fail(ProgramStep::Lock);
    return ProgramOutcome();
}

}  // namespace

ProgramOutcome LoadVertexProgram(ID3D11Device* device, ComPtr<ID3D11VertexShader>* shader,
                                 ComPtr<ID3D11InputLayout>* layout) {
    ProgramResource resource(Programs::TextureMapVS.number, Programs::TextureMapVS.type);
    ProgramOutcome outcome = CheckResource(resource);
    if (!outcome) return outcome;

    ComPtr<ID3D11VertexShader> newShader;
    HRESULT hr = device->CreateVertexShader(resource.Bytes(), resource.Size(), nullptr, newShader.GetAddressOf());
    if (FAILED(hr)) return Fail(ProgramStep::VertexShader, hr);

    ComPtr<ID3D11InputLayout> newLayout;
    // Direct3D checks the layout against the input signature in the vertex shader's bytecode, so
    // the same resource is passed again and must stay loaded until here.
    hr = device->CreateInputLayout(kQuadInputLayout, 2, resource.Bytes(), resource.Size(), newLayout.GetAddressOf());
    if (FAILED(hr)) return Fail(ProgramStep::InputLayout, hr);

    *shader = std::move(newShader);
    *layout = std::move(newLayout);
    return outcome;
}

ProgramOutcome LoadPixelProgram(ID3D11Device* device, Programs::Id id, ComPtr<ID3D11PixelShader>* shader) {
    ProgramResource resource(id.number, id.type);
    ProgramOutcome outcome = CheckResource(resource);
    if (!outcome) return outcome;

    ComPtr<ID3D11PixelShader> newShader;
    HRESULT hr = device->CreatePixelShader(resource.Bytes(), resource.Size(), nullptr, newShader.GetAddressOf());
    if (FAILED(hr)) return Fail(ProgramStep::PixelShader, hr);
    *shader = std::move(newShader);
    return outcome;
}

}  // namespace OrvaMediaAPI::Impl
