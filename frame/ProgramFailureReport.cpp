/*
 * Turns the outcome of loading a shader into a log line and a result code. The two loaders hand
 * what LoadVertexProgram or LoadPixelProgram returned to ReportProgramFailure, along with the
 * caller's file, line and function, so the log points at the component and not at this helper.
 */
#include "frame/ProgramFailureReport.h"

#include "OrvaCommon.h"
#include "frame/LogRecord.h"

namespace OrvaMediaAPI::Impl {

int32_t ReportProgramFailure(const LoggerHolder& logger, const wchar_t* file, int32_t line,
                             const wchar_t* function, const ProgramOutcome& outcome,
                             const ProgramFailureReport& report) {
    const wchar_t* format = nullptr;
    switch (outcome.failedStep) {
        case ProgramStep::None: return 0;
        case ProgramStep::Module: OrvaPlayer::Common::OnFatalError(file, line, function); return report.code;
        // Leaves before the logging below because this step carries no platform result to print.
        case ProgramStep::Lock: return report.lockCode;
        case ProgramStep::VertexShader: format = report.vertexShader; break;
        case ProgramStep::InputLayout: format = report.inputLayout; break;
        case ProgramStep::PixelShader: format = report.pixelShader; break;
    }
    if (format) LogRecord(logger, LOG_ERROR).At(file, line, function) << Format(format, static_cast<unsigned int>(outcome.hr));
    return report.code;
}

int32_t LoadQuadPrograms(ID3D11Device* device, Programs::Id pixelProgram, ComPtr<ID3D11VertexShader>* vertexShader,
                         ComPtr<ID3D11InputLayout>* layout, ComPtr<ID3D11PixelShader>* pixelShader,
                         const LoggerHolder& logger, const wchar_t* file, int32_t line, const wchar_t* function) {
    const ProgramOutcome outcome = LoadVertexProgram(device, vertexShader, layout);
    // Stops at the first failure, so the pixel program is not attempted and one call reports at
    // most one failure.
    if (!outcome) return ReportProgramFailure(logger, file, line, function, outcome);
    // The vertex shader and layout are already replaced by now; a failure here leaves the caller
    // with that new pair and its earlier pixel shader.
    return ReportProgramFailure(logger, file, line, function, LoadPixelProgram(device, pixelProgram, pixelShader));
}

int32_t LoadReportedPixelProgram(ID3D11Device* device, Programs::Id id, ComPtr<ID3D11PixelShader>* shader,
                                 const LoggerHolder& logger, const wchar_t* file, int32_t line, const wchar_t* function) {
    return ReportProgramFailure(logger, file, line, function, LoadPixelProgram(device, id, shader));
}

}  // namespace OrvaMediaAPI::Impl
