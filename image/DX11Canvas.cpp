/*
 * Wraps a Direct3D 11 render target so that a host can ask its size and tag and clear it, while
 * code that knows the class identifier gets the concrete object through FindInterface. The device,
 * context, texture and view are set at construction and stay the same, so a canvas is tied to one
 * device for life, and CheckDevice lets users refuse it once the device has changed.
 */
#include "image/DX11Canvas.h"

#include <algorithm>

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"

ORVA_SOURCE_FILE(L"DX11Canvas");

namespace OrvaMediaAPI::Impl {

int32_t DX11Canvas::CreateInstance(const LoggerHolder& logger, ID3D11Device* device, ID3D11DeviceContext* context,
                                   ID3D11Texture2D* target, ID3D11RenderTargetView* view, SIZE size, uint32_t tag,
                                   DX11Canvas** canvas) {
    // The caller must pass a null *canvas, since writing over a live pointer would lose its
    // reference.
    ORVA_GUARD(canvas != nullptr && *canvas == nullptr, L"OrvaMediaAPI::Impl::DX11Canvas::CreateInstance");
    return ConstructInstance<DX11Canvas>(canvas, logger, device, context, target, view, size, tag);
}

DX11Canvas::DX11Canvas(const LoggerHolder& logger, ID3D11Device* device, ID3D11DeviceContext* context,
                       ID3D11Texture2D* target, ID3D11RenderTargetView* view, SIZE size, uint32_t tag,
                       int32_t* result)
    : m_logger(logger),
      m_size(size),
      m_tag(tag),
      m_spTarget(target),
      m_spDevice(device),
      m_spContext(context),
      m_spView(view) {
    *result = 0;
}

void* DX11Canvas::FindInterface(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_ICanvas) return static_cast<ICanvas*>(this);
    if (iid == kOwnClassId) return this;
    return nullptr;
}

SIZE* DX11Canvas::GetSize(SIZE* result) {
    *result = m_size;
    return result;
}

uint32_t DX11Canvas::GetTag() { return m_tag; }

int32_t DX11Canvas::CheckDevice(ID3D11Device* device, const LoggerHolder& logger, const wchar_t* file, int32_t line,
                                const wchar_t* function) const {
    // Compares device pointers. The source position comes from the caller, so the message names
    // the place that tried to use the canvas.
    if (m_spDevice.Get() == device) return 0;
    LogRecord(logger, LOG_ERROR).At(file, line, function) << "The canvas belongs to another device.";
    return ERR_INVALID_ARGUMENT;
}

// The low byte of colour is red: 0x0000FF clears to {1, 0, 0, 1}. The top byte is ignored and
// alpha is always 1.
void DX11Canvas::Clear(const RECT* rect, uint32_t colour) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Clipped to the canvas: at 1920 wide, a left edge of 1900 with right 2000 leaves 1900 to
    // 1920, while a left edge of 1920 leaves nothing and returns.
    RECT area = rect ? *rect : RECT{0, 0, m_size.cx, m_size.cy};
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    area.right = std::min<LONG>(area.right, m_size.cx);
    area.bottom = std::min<LONG>(area.bottom, m_size.cy);
    if (area.left >= area.right || area.top >= area.bottom) return;
    if (!m_spContext || !m_spView) return;

    // The rectangle only decides whether to clear: ClearRenderTargetView has
    // no rectangle, so a non-empty one clears the whole canvas.
    const float rgba[4] = {static_cast<float>(colour & 0xFF) / 255.0f,
                           static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                           static_cast<float>((colour >> 16) & 0xFF) / 255.0f, 1.0f};
    // m_lock covers this canvas only, but the context is shared with other users of the device,
    // hence the second lock.
    MultithreadLock multithread(m_spContext.Get());
    m_spContext->ClearRenderTargetView(m_spView.Get(), rgba);
}

}  // namespace OrvaMediaAPI::Impl
