/*
 * Draws one quad over a whole render target for the passes of the doubling network. init must come
 * first: it takes the device and its immediate context, works out both viewports from the input
 * size and loads the vertex program. Each draw then picks a viewport and adds the caller's pixel
 * shader, views, constants and targets to that fixed geometry.
 */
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
    m_gpu.device = device;
    ORVA_GUARD(m_gpu.device != nullptr, kInit);
    // GetAddressOf does not release what is held, so a repeated init would leak the earlier
    // context without this Reset.
    m_gpu.context.Reset();
    m_gpu.device->GetImmediateContext(m_gpu.context.GetAddressOf());
    ORVA_GUARD(m_gpu.context != nullptr, kInit);

    m_width = width;
    m_height = height;
    // A row of W texels has W + 1 corners, packed two to a pixel and rounded up: W = 4 gives 5
    // corners and 3 pixels, W = 5 gives 6 corners and also 3.
    m_branchViewport = QuadDrawer::Viewport(static_cast<float>((width + 2) / 2), static_cast<float>(height) + 1.0f);
    m_doubleViewport = QuadDrawer::Viewport(2.0f * static_cast<float>(width), 2.0f * static_cast<float>(height));

    // Without the quad every draw of the network would leave its target
    // untouched: report it rather than show a stale picture.
    HRESULT hr = QuadDrawer::CreateVertexBuffer(m_gpu.device.Get(), QuadDrawer::FullQuad(), &m_gpu.vertexBuffer);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kInit,
                                      L"CreateBuffer failed: hr = 0x%.8X"))
        return qr;

    ProgramFailureReport report;
    report.vertexShader = nullptr;
    return ReportProgramFailure(m_logger, kOrvaSourceFile, __LINE__, kInit,
                                LoadVertexProgram(m_gpu.device.Get(), &m_gpu.vertexShader, &m_gpu.inputLayout), report);
}

void ScreenQuad::draw(bool doubled, const Inputs& inputs) {
    const D3D11_VIEWPORT& viewport = doubled ? m_doubleViewport : m_branchViewport;
    QuadPass pass = QuadDrawer::Pass({m_gpu.vertexShader.Get(), m_gpu.inputLayout.Get(), m_gpu.vertexBuffer.Get()},
                                     inputs.pixelShader, inputs.views, inputs.target, viewport.Width, viewport.Height);
    pass.viewCount = inputs.viewCount;
    pass.constants = inputs.constants;
    pass.constantSet = inputs.constantSet;
    pass.constantCount = inputs.constantCount;
    pass.targets = inputs.targets;
    pass.targetCount = inputs.targetCount;
    pass.viewport = viewport;
    QuadDrawer::Draw(m_gpu.context.Get(), pass);
}

// The sizes and viewports stay, but draw needs another init before it has a context again.
void ScreenQuad::ReleaseDeviceObjects() { m_gpu = DeviceObjects(); }

}  // namespace OrvaMediaAPI::Impl
