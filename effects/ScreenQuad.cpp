#include "effects/ScreenQuad.h"

#include <utility>

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/PlatformResult.h"
#include "frame/ProgramFailureReport.h"
#include "frame/QuadDrawer.h"

ORVA_SOURCE_FILE(L"DX11Resolution");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kInit = L"OrvaMediaAPI::Impl::ScreenQuad::init";
}  // namespace

ScreenQuad::ScreenQuad(LoggerHolder logger) : m_logger(std::move(logger)) {}

int32_t ScreenQuad::init(ID3D11Device* device, int32_t width, int32_t height) {
    m_spDevice = device;
    ORVA_GUARD(m_spDevice != nullptr, kInit);
    m_spContext.Reset();
    m_spDevice->GetImmediateContext(m_spContext.GetAddressOf());
    ORVA_GUARD(m_spContext != nullptr, kInit);

    m_width = width;
    m_height = height;
    m_branchViewport = QuadDrawer::Viewport(static_cast<float>((width + 2) / 2), static_cast<float>(height) + 1.0f);
    m_doubleViewport = QuadDrawer::Viewport(2.0f * static_cast<float>(width), 2.0f * static_cast<float>(height));

    // Without the quad every draw of the network would leave its target
    // untouched: report it rather than show a stale picture.
    HRESULT hr = QuadDrawer::CreateVertexBuffer(m_spDevice.Get(), QuadDrawer::FullQuad(), &m_spVertexBuffer);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kInit,
                                      L"CreateBuffer failed: hr = 0x%.8X"))
        return qr;

    ProgramFailureReport report;
    report.vertexShader = nullptr;
    return ReportProgramFailure(m_logger, kOrvaSourceFile, __LINE__, kInit,
                                LoadVertexProgram(m_spDevice.Get(), &m_spVertexShader, &m_spInputLayout), report);
}

void ScreenQuad::draw(bool doubled, const Inputs& inputs) {
    QuadPass pass;
    pass.layout = m_spInputLayout.Get();
    pass.vertexShader = m_spVertexShader.Get();
    pass.pixelShader = inputs.pixelShader;
    pass.vertices = m_spVertexBuffer.Get();
    pass.views = inputs.views;
    pass.viewCount = inputs.viewCount;
    pass.constants = inputs.constants;
    pass.target = inputs.target;
    pass.constantSet = inputs.constantSet;
    pass.constantCount = inputs.constantCount;
    pass.targets = inputs.targets;
    pass.targetCount = inputs.targetCount;
    pass.viewport = doubled ? m_doubleViewport : m_branchViewport;
    QuadDrawer::Draw(m_spContext.Get(), pass);
}

void ScreenQuad::Release() {
    m_spInputLayout.Reset();
    m_spVertexShader.Reset();
    m_spVertexBuffer.Reset();
    m_spContext.Reset();
    m_spDevice.Reset();
}

}  // namespace OrvaMediaAPI::Impl
