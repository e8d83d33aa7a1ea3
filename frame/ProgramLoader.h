// Creates program objects from embedded bytecode. It reports which step
// failed and the platform result; frame/ProgramFailureReport turns that into
// the caller's log line and code.
#pragma once

#include <d3d11.h>

#include "frame/ComPtr.h"
#include "frame/ProgramResource.h"

namespace OrvaMediaAPI::Impl {

// Resource numbers and types of the embedded programs.
namespace Programs {
struct Id {
    uint16_t number;
    const wchar_t* type;
};
inline constexpr Id TextureMapVS{102, L"TEXTUREMAPVS"};
inline constexpr Id FilterAdjustPS{103, L"FILTERAJUSTPS"};
inline constexpr Id TextureMapPS{104, L"TEXTUREMAPPS"};
inline constexpr Id Yuv2RgbPS{106, L"YUV2RGBPS"};
inline constexpr Id SrConvolution{107, L"SRCONVOLUTION"};
inline constexpr Id SrCompositor{108, L"SRCOMPOSITOR"};
inline constexpr Id AutoEnhance{109, L"AUTOENHANCE"};
inline constexpr Id Mosaic{110, L"MOSAIC"};
inline constexpr Id Sdr2HdrPS{111, L"SDR2HDRPS"};
inline constexpr Id Hdr2SdrPS{112, L"HDR2SDRPS"};
inline constexpr Id InverseTelecinePS{114, L"INVERSETELECINEPS"};
inline constexpr Id Nv12ToRgbPS{115, L"NV12toRGBPS"};
}  // namespace Programs

enum class ProgramStep {
    None,          // success
    Module,        // the module, the resource or its loaded handle is missing
    Lock,          // LockResource gave nothing
    VertexShader,  // CreateVertexShader
    InputLayout,   // CreateInputLayout
    PixelShader,   // CreatePixelShader
};

struct ProgramOutcome {
    ProgramStep failedStep = ProgramStep::None;
    HRESULT hr = S_OK;
    explicit operator bool() const { return failedStep == ProgramStep::None; }
};

// The two-element layout (POSITION float3 at 0, TEXCOORD float2 at 12).
extern const D3D11_INPUT_ELEMENT_DESC kQuadInputLayout[2];

// TEXTUREMAPVS and its input layout. Replaces what the members held only
// when both were made.
ProgramOutcome LoadVertexProgram(ID3D11Device* device, ComPtr<ID3D11VertexShader>* shader,
                                 ComPtr<ID3D11InputLayout>* layout);

ProgramOutcome LoadPixelProgram(ID3D11Device* device, Programs::Id id, ComPtr<ID3D11PixelShader>* shader);

}  // namespace OrvaMediaAPI::Impl
