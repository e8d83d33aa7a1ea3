// What a component logs and answers when one of its programs fails to load,
// kept as data so that one function reports every component's failures.
#pragma once

#include <cstdint>

#include "OrvaResultCodes.h"
#include "frame/ProgramLoader.h"

namespace OrvaMediaAPI::Impl {

class LoggerHolder;

// Each message is a Format() pattern that takes the platform result as its
// one argument (0x%.8X or %d); null logs nothing. A lock that gave nothing
// is never logged.
struct ProgramFailureReport {
    const wchar_t* vertexShader = L"CreateVertexShader failed: hr = 0x%.8X";
    const wchar_t* inputLayout = L"CreateInputLayout failed: hr = 0x%.8X";
    const wchar_t* pixelShader = L"CreatePixelShader failed: hr = 0x%.8X";
    int32_t lockCode = ERR_CREATE_RESOURCE;
    int32_t code = ERR_CREATE_RESOURCE;  // a failed creation
};

// 0 for a loaded program. A missing module or resource is a broken
// precondition of `function` (OnFatalError at file and line); any other step
// logs the report's message at level 1 and returns its code.
int32_t ReportProgramFailure(const LoggerHolder& logger, const wchar_t* file, int32_t line,
                             const wchar_t* function, const ProgramOutcome& outcome,
                             const ProgramFailureReport& report = ProgramFailureReport());

// TEXTUREMAPVS with its layout and one pixel program, the way most passes
// load them, reported as above. Returns 0 or ERR_CREATE_RESOURCE.
int32_t LoadQuadPrograms(ID3D11Device* device, Programs::Id pixelProgram, ComPtr<ID3D11VertexShader>* vertexShader,
                         ComPtr<ID3D11InputLayout>* layout, ComPtr<ID3D11PixelShader>* pixelShader,
                         const LoggerHolder& logger, const wchar_t* file, int32_t line, const wchar_t* function);

// One pixel program, loaded and reported the same way.
int32_t LoadReportedPixelProgram(ID3D11Device* device, Programs::Id id, ComPtr<ID3D11PixelShader>* shader,
                                 const LoggerHolder& logger, const wchar_t* file, int32_t line, const wchar_t* function);

}  // namespace OrvaMediaAPI::Impl
