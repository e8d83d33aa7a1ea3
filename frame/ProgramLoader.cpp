/*
 * Turns embedded bytecode into Direct3D programs in two layers. The lower functions open the
 * resource, check it, create the objects and return a ProgramOutcome that names the failed step.
 * The upper ones call them, raise a fatal error for a missing module or resource, and turn the
 * outcome into a log message and a result code. The bytecode is read through a local
 * ProgramResource, so its pointer must not outlive the loading function.
 */
#include "frame/ProgramLoader.h"

namespace OrvaMediaAPI::Impl {

// TEXCOORD starts at byte 12 because the three floats of POSITION take 3 * 4 bytes; two more
// floats end the vertex at byte 20, the size of QuadVertex.
const D3D11_INPUT_ELEMENT_DESC kQuadInputLayout[2] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

namespace {

// Steps that fail without a platform result leave hr at S_OK, so success is judged by failedStep
// and not by hr.
ProgramOutcome Fail(ProgramStep step, HRESULT hr = S_OK) {
    ProgramOutcome outcome;
    outcome.failedStep = step;
    outcome.hr = hr;
    return outcome;
}

// Tests the handles in the order ProgramResource obtains them. The first three count as one step,
// Module, which the upper functions treat as fatal; a failed lock is kept apart and is not.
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

    // Both objects are made in locals and moved out together at the end, so a failed layout cannot
    // leave the caller with a new shader beside an old layout.
    ComPtr<ID3D11VertexShader> newShader;
    HRESULT hr = device->CreateVertexShader(resource.Bytes(), resource.Size(), nullptr, newShader.GetAddressOf());
    if (FAILED(hr)) return Fail(ProgramStep::VertexShader, hr);

    ComPtr<ID3D11InputLayout> newLayout;
    // The layout is checked against the input signature stored in the vertex program, which is why
    // the same bytecode is passed again.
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

#include "OrvaCommon.h"
#include "OrvaResultCodes.h"
#include "frame/LogRecord.h"

namespace OrvaMediaAPI::Impl {

// Accepts a successful outcome too: None gives 0 and logs nothing, so the loaders below can pass
// their last outcome on without testing it.
int32_t ReportProgramFailure(const LoggerHolder& logger, const wchar_t* file, int32_t line,
                             const wchar_t* function, const ProgramOutcome& outcome) {
    const wchar_t* format = nullptr;
    switch (outcome.failedStep) {
        case ProgramStep::None: return 0;
        case ProgramStep::Module:
        // Leaves before the formatting below, where `format` would still be null.
        case ProgramStep::Lock: return ERR_CREATE_RESOURCE;
        case ProgramStep::VertexShader: format = L"CreateVertexShader failed: hr = 0x%.8X"; break;
        case ProgramStep::InputLayout: format = L"CreateInputLayout failed: hr = 0x%.8X"; break;
        case ProgramStep::PixelShader: format = L"CreatePixelShader failed: hr = 0x%.8X"; break;
    }
    std::wstring text = Format(format, static_cast<unsigned int>(outcome.hr));
    LogRecord(logger, LOG_ERROR).At(file, line, function) << text;
    return ERR_CREATE_RESOURCE;
}

// The vertex program and layout are stored before the pixel program is tried, so an error from the
// second half comes back with those two already replaced.
int32_t LoadQuadPrograms(ID3D11Device* device, Programs::Id pixelProgram, ComPtr<ID3D11VertexShader>* vertexShader,
                         ComPtr<ID3D11InputLayout>* layout, ComPtr<ID3D11PixelShader>* pixelShader,
                         const LoggerHolder& logger, const wchar_t* file, int32_t line, const wchar_t* function) {
    ProgramOutcome outcome = LoadVertexProgram(device, vertexShader, layout);
    // Should OnFatalError return, the outcome is still a failure and the next line ends the load
    // with ERR_CREATE_RESOURCE.
    if (outcome.failedStep == ProgramStep::Module) OrvaPlayer::Common::OnFatalError(file, line, function);
    if (!outcome) return ReportProgramFailure(logger, file, line, function, outcome);

    outcome = LoadPixelProgram(device, pixelProgram, pixelShader);
    if (outcome.failedStep == ProgramStep::Module) OrvaPlayer::Common::OnFatalError(file, line, function);
    return ReportProgramFailure(logger, file, line, function, outcome);
}

int32_t LoadReportedPixelProgram(ID3D11Device* device, Programs::Id id, ComPtr<ID3D11PixelShader>* shader,
                                 const LoggerHolder& logger, const wchar_t* file, int32_t line, const wchar_t* function) {
    const ProgramOutcome outcome = LoadPixelProgram(device, id, shader);
    if (outcome.failedStep == ProgramStep::Module) OrvaPlayer::Common::OnFatalError(file, line, function);
    return ReportProgramFailure(logger, file, line, function, outcome);
}

}  // namespace OrvaMediaAPI::Impl
