// Creates program objects from embedded bytecode. It reports which step
// failed and the platform result; each caller logs its own message and
// returns its own code.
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

namespace OrvaMediaAPI::Impl {

class LoggerHolder;

// The usual report of a failed load: level 1 "CreateVertexShader failed:
// hr = 0x%.8X" (or the layout's, the pixel program's) and ERR_CREATE_RESOURCE;
// a lock that gave nothing is ERR_CREATE_RESOURCE without a message. A missing
// module or resource is the caller's precondition and is not handled here.
int32_t ReportProgramFailure(const LoggerHolder& logger, const wchar_t* file, int32_t line,
                             const wchar_t* function, const ProgramOutcome& outcome);

// TEXTUREMAPVS with its layout and one pixel program, the way most passes
// load them: a missing module or resource is a broken precondition of
// `function`, a failed creation is reported as ReportProgramFailure does.
// Returns 0 or ERR_CREATE_RESOURCE.
int32_t LoadQuadPrograms(ID3D11Device* device, Programs::Id pixelProgram, ComPtr<ID3D11VertexShader>* vertexShader,
                         ComPtr<ID3D11InputLayout>* layout, ComPtr<ID3D11PixelShader>* pixelShader,
                         const LoggerHolder& logger, const wchar_t* file, int32_t line, const wchar_t* function);

// One pixel program, loaded and reported the same way.
int32_t LoadReportedPixelProgram(ID3D11Device* device, Programs::Id id, ComPtr<ID3D11PixelShader>* shader,
                                 const LoggerHolder& logger, const wchar_t* file, int32_t line, const wchar_t* function);

}  // namespace OrvaMediaAPI::Impl
