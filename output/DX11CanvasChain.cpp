#include "output/DX11CanvasChain.h"

#include <cstdio>

#include "OrvaCommon.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "device/DX11VideoDevice.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/QuadDrawer.h"
#include "frame/SlotBoundary.h"
#include "frame/WindowsReleaseTable.h"
#include "image/DX11Canvas.h"
#include "output/CanvasFormats.h"

ORVA_SOURCE_FILE(L"DX11CanvasChain");

namespace OrvaMediaAPI::Impl {

namespace {

// A slot and its underscore twin log under the same name, so a record shows the public method the
// caller used. GetBackBuffer logs under kBeginPresent because its calls come from _BeginPresent.
constexpr const wchar_t* kCreateInstance = L"OrvaMediaAPI::Impl::DX11CanvasChain::CreateInstance";
constexpr const wchar_t* kConstructor = L"OrvaMediaAPI::Impl::DX11CanvasChain::DX11CanvasChain";
constexpr const wchar_t* kOnDeviceReset = L"OrvaMediaAPI::Impl::DX11CanvasChain::OnDeviceReset";
constexpr const wchar_t* kCreateSwapChain = L"OrvaMediaAPI::Impl::DX11CanvasChain::CreateSwapChain";
constexpr const wchar_t* kBeginPresent = L"OrvaMediaAPI::Impl::DX11CanvasChain::BeginPresent";
constexpr const wchar_t* kEndPresent = L"OrvaMediaAPI::Impl::DX11CanvasChain::EndPresent";
constexpr const wchar_t* kCreateCanvas = L"OrvaMediaAPI::Impl::DX11CanvasChain::CreateCanvas";
constexpr const wchar_t* kGetCurrentImage = L"OrvaMediaAPI::Impl::DX11CanvasChain::GetCurrentImage";
constexpr const wchar_t* kEnableHdr10Output = L"OrvaMediaAPI::Impl::DX11CanvasChain::EnableHdr10Output";
constexpr const wchar_t* kSetHdr10Metadata = L"OrvaMediaAPI::Impl::DX11CanvasChain::SetHdr10Metadata";
constexpr const wchar_t* kInternalEnableHdr10Output =
    L"OrvaMediaAPI::Impl::DX11CanvasChain::InternalEnableHdr10Output";

}  // namespace

// *chain must be null on entry, so a reference the caller still holds there is not overwritten.
// The constructor needs the concrete DX11VideoDevice, so a device for which OwnObject yields null
// is refused.
int32_t DX11CanvasChain::CreateInstance(IVideoDevice* device, LoggerHolder logger, ICanvasChain** chain) {
    ORVA_GUARD(chain != nullptr && *chain == nullptr, kCreateInstance);
    auto* videoDevice = OwnObject<DX11VideoDevice>(device);
    ORVA_GUARD(videoDevice != nullptr, kCreateInstance);
    return ConstructInstance<DX11CanvasChain>(chain, videoDevice, std::move(logger));
}

DX11CanvasChain::DX11CanvasChain(DX11VideoDevice* device, LoggerHolder logger, int32_t* result)
    : m_logger(std::move(logger)), m_spVideoDevice(device) {
    const DX11VideoDevice::WindowState window = device->CurrentWindow();
    m_window = reinterpret_cast<HWND>(window.window);
    m_windowChanges = window.changes;
    device->TakeWindow(window.window);
    OrvaPlayer::Common::CreateMemoryBufferFactory(m_spMemoryBufferFactory.GetAddressOf(), nullptr);
    m_status = CreateSwapChain();
    if (m_status < 0) ORVA_LOG(m_logger, LOG_ERROR, kConstructor) << "CreateSwapChain failed: qr = " << m_status;
    *result = m_status;
}

DX11CanvasChain::~DX11CanvasChain() {
    ReleaseDeviceObjects();
    m_spVideoDevice->LeaveWindow(reinterpret_cast<uint64_t>(m_window));
    m_spVideoDevice = nullptr;
    m_spMemoryBufferFactory = nullptr;
}

// The pointer leaves as void*, so the cast to the exact interface has to happen here. With several
// bases, a bare `this` could point at the wrong part of the object.
void* DX11CanvasChain::FindInterface(REFIID iid) {
    if (iid == IID_IUnknown) return static_cast<IUnknown*>(this);
    if (iid == IID_IVideoDeviceEventCallback) return static_cast<IVideoDeviceEventCallback*>(this);
    if (iid == IID_ICanvasChain) return static_cast<ICanvasChain*>(this);
    return nullptr;
}

// Call with m_lock held, as m_status changes on device events. The guard matters because a status
// of 0 returned from here would tell the caller of BeginPresent that it has a canvas while *canvas
// is still null.
int32_t DX11CanvasChain::StatusWithoutSwapChain(const wchar_t* function) const {
    ORVA_GUARD(m_status < 0, function);
    return m_status;
}

// --- device events -------------------------------------------------------------

void DX11CanvasChain::OnDeviceLost() {
    std::lock_guard<std::mutex> guard(m_lock);
    ReleaseDeviceObjects();
    m_status = ERR_DEVICE_LOST;
}

void DX11CanvasChain::ReleaseDeviceObjects() {
    m_capture.ReleaseDeviceObjects();
    m_gpu = DeviceObjects();
}

void DX11CanvasChain::OnDeviceReset() {
    ORVA_SLOT_BOUNDARY(m_logger, kOnDeviceReset).RunWithoutResult([&] {
        std::lock_guard<std::mutex> guard(m_lock);
        // The caller gets no result from this event. A failure is kept in m_status and comes back
        // from the next BeginPresent.
        m_status = CreateSwapChain();
        if (m_status < 0) ORVA_LOG(m_logger, LOG_ERROR, kOnDeviceReset) << "CreateSwapChain failed: qr = " << m_status;
    });
}

int32_t DX11CanvasChain::CreateSwapChain() {
    // A new swap chain starts complete in SDR.
    m_outputSwitchIncomplete = false;
    if (!m_gpu.device) {
        int32_t result = m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                                     reinterpret_cast<void**>(m_gpu.device.ReleaseAndGetAddressOf()));
        ORVA_GUARD(result >= 0 && m_gpu.device, kCreateSwapChain);
    }
    if (!m_gpu.context) {
        m_gpu.device->GetImmediateContext(m_gpu.context.ReleaseAndGetAddressOf());
        if (!m_gpu.context) {
            ORVA_LOG(m_logger, LOG_ERROR, kCreateSwapChain) << "GetImmediateContext failed!\r\n";
            return ERR_FAILED;
        }
    }

    // Screen-sized to start with; the first BeginPresent fits them to the window.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);

    ComPtr<IDXGIDevice> dxgiDevice;
    HRESULT hr = m_gpu.device.As(&dxgiDevice);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_FAILED, m_logger, kCreateSwapChain,
                                      L"QueryInterface IDXGIDevice failed: hr = 0x%.8X\r\n"))
        return qr;
    ComPtr<IDXGIAdapter> adapter;
    hr = dxgiDevice->GetAdapter(adapter.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_FAILED, m_logger, kCreateSwapChain,
                                      L"GetAdapter failed: hr = 0x%.8X\r\n"))
        return qr;
    ComPtr<IDXGIFactory2> factory;
    hr = adapter->GetParent(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(factory.GetAddressOf()));
    if (const int32_t qr = ORVA_CHECK(hr, ERR_FAILED, m_logger, kCreateSwapChain,
                                      L"QueryInterface IDXGIAdapter failed: hr = 0x%.8X\r\n"))
        return qr;

    DXGI_SWAP_CHAIN_DESC1 desc = {};
    desc.Width = static_cast<UINT>(screenWidth);
    desc.Height = static_cast<UINT>(screenHeight);
    desc.Format = kSdrCanvasFormat;
    desc.Stereo = FALSE;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.Scaling = DXGI_SCALING_STRETCH;
    desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    desc.Flags = 0;
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (IsWindowsReleaseAvailable(0)) {
        desc.BufferCount = 3;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    } else if (kernel32 && GetProcAddress(kernel32, "IsProcessCritical")) {
        desc.BufferCount = 3;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    } else {
        desc.BufferCount = 1;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    }

    hr = factory->CreateSwapChainForHwnd(m_gpu.device.Get(), Window(), &desc, nullptr, nullptr,
                                         m_gpu.swapChain.ReleaseAndGetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kCreateSwapChain,
                                      L"IDXGIFactory::CreateSwapChain failed: hr = 0x%.8X\r\n"))
        return qr;
    // The window is the host's: DXGI must not switch it to exclusive full
    // screen on Alt+Enter behind the host's back.
    hr = factory->MakeWindowAssociation(Window(), DXGI_MWA_NO_ALT_ENTER);
    if (FAILED(hr))
        ORVA_LOG(m_logger, LOG_WARNING, kCreateSwapChain)
            << L"IDXGIFactory::MakeWindowAssociation failed: hr = " << HresultText(hr);
    return 0;
}

// A SetWindow the chain has not seen yet moves its swap chain onto the
// device's new window, unless another chain is on that window already. A
// canvas the host still holds keeps the old swap chain, as it keeps the
// buffers' size: DXGI refuses to re-create buffers still held, and the next
// BeginPresent tries again. Called under the lock.
void DX11CanvasChain::FollowDeviceWindow() {
    const DX11VideoDevice::WindowState current = m_spVideoDevice->CurrentWindow();
    if (current.changes == m_windowChanges) return;
    const HWND target = reinterpret_cast<HWND>(current.window);
    if (target == m_window) {
        m_windowChanges = current.changes;
        return;
    }
    if (IsWindow(m_window)) {
        DXGI_SWAP_CHAIN_DESC1 desc = {};
        HRESULT hr = m_gpu.swapChain->GetDesc1(&desc);
        if (SUCCEEDED(hr)) {
            MultithreadLock lock(m_gpu.context.Get());
            hr = m_gpu.swapChain->ResizeBuffers(0, desc.Width, desc.Height, DXGI_FORMAT_UNKNOWN, 0);
        }
        if (FAILED(hr)) {
            ORVA_LOG(m_logger, LOG_ERROR, kBeginPresent)
                << L"IDXGISwapChain::ResizeBuffers failed: hr = " << HresultText(hr) << L"\r\n";
            return;
        }
    }
    m_windowChanges = current.changes;
    const HWND previousWindow = m_window;
    if (!m_spVideoDevice->MoveToWindow(reinterpret_cast<uint64_t>(previousWindow), current.window)) return;

    ComPtr<IDXGISwapChain1> previous = std::move(m_gpu.swapChain);
    const bool previousIncomplete = m_outputSwitchIncomplete;
    m_window = target;
    const int32_t qr = CreateSwapChain();
    if (qr < 0) {
        // The picture stays in the window it was in.
        ORVA_LOG(m_logger, LOG_ERROR, kBeginPresent) << "CreateSwapChain failed: qr = " << qr;
        m_spVideoDevice->LeaveWindow(current.window);
        m_spVideoDevice->TakeWindow(reinterpret_cast<uint64_t>(previousWindow));
        m_window = previousWindow;
        m_gpu.swapChain = std::move(previous);
        m_outputSwitchIncomplete = previousIncomplete;
        return;
    }
    ORVA_LOG(m_logger, LOG_INFO, kBeginPresent) << "The swap chain follows the device's new window.";
}

// --- presentation --------------------------------------------------------------

int32_t DX11CanvasChain::MakeCanvas(ID3D11Texture2D* target, DXGI_FORMAT format, int32_t width, int32_t height,
                                    uint32_t tag, ICanvas** canvas) {
    // The view's result is not examined: a failure shows as a canvas that
    // draws nothing, not as a failed frame.
    ComPtr<ID3D11RenderTargetView> view;
    if (target) QuadDrawer::CreateTargetView(m_gpu.device.Get(), target, format, &view);

    DX11Canvas* made = nullptr;
    int32_t result = DX11Canvas::CreateInstance(m_logger, m_gpu.device.Get(), m_gpu.context.Get(), target, view.Get(),
                                                SIZE{width, height}, tag, &made);
    if (result < 0) return result;
    made->SetFormat(format);
    *canvas = made;
    return 0;
}

// Back buffer 0 with its description; called inside the multithread lock.
int32_t DX11CanvasChain::GetBackBuffer(ComPtr<ID3D11Texture2D>* buffer, D3D11_TEXTURE2D_DESC* desc) {
    HRESULT hr = m_gpu.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(buffer->ReleaseAndGetAddressOf()));
    if (const int32_t qr = ORVA_CHECK(hr, ERR_FAILED, m_logger, kBeginPresent,
                                      L"IDXGISwapChain1::GetBackBuffer failed: hr = 0x%.8X\r\n"))
        return qr;
    (*buffer)->GetDesc(desc);
    return 0;
}

// Every slot that logs (each message is built in memory), makes canvases
// (each copies the logger holder) or captures runs inside the slot boundary.
int32_t DX11CanvasChain::BeginPresent(ICanvas** canvas) {
    return ORVA_SLOT_BOUNDARY(m_logger, kBeginPresent).Run([&] { return _BeginPresent(canvas); });
}

int32_t DX11CanvasChain::CreateCanvas(uint32_t width, uint32_t height, uint32_t tag, ICanvas** canvas) {
    return ORVA_SLOT_BOUNDARY(m_logger, kCreateCanvas).Run([&] { return _CreateCanvas(width, height, tag, canvas); });
}

int32_t DX11CanvasChain::GetCurrentImage(ICanvas* canvas, OrvaPlayer::Common::IMemoryBuffer** image) {
    return ORVA_SLOT_BOUNDARY(m_logger, kGetCurrentImage).Run([&] { return _GetCurrentImage(canvas, image); });
}

int32_t DX11CanvasChain::EndPresent(ICanvas* canvas) {
    return ORVA_SLOT_BOUNDARY(m_logger, kEndPresent).Run([&] { return _EndPresent(canvas); });
}

int32_t DX11CanvasChain::EnableHdr10Output(bool enable) {
    return ORVA_SLOT_BOUNDARY(m_logger, kEnableHdr10Output).Run([&] { return _EnableHdr10Output(enable); });
}

int32_t DX11CanvasChain::SetHdr10Metadata(const Hdr10MetaData* metaData) {
    return ORVA_SLOT_BOUNDARY(m_logger, kSetHdr10Metadata).Run([&] { return _SetHdr10Metadata(metaData); });
}

int32_t DX11CanvasChain::_BeginPresent(ICanvas** canvas) {
    ORVA_GUARD(canvas != nullptr && *canvas == nullptr, kBeginPresent);
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_gpu.swapChain) return StatusWithoutSwapChain(kBeginPresent);
    FollowDeviceWindow();

    RECT client = {};
    if (!GetClientRect(Window(), &client)) {
        const DWORD error = GetLastError();
        ORVA_LOG(m_logger, LOG_ERROR, kBeginPresent) << "GetClientRect failed: winerr = " << static_cast<uint32_t>(error);
        return ERR_WIN32;
    }
    const LONG width = client.right - client.left;
    const LONG height = client.bottom - client.top;
    if (width < 1 || height < 1) return QR_NO_AREA;

    ComPtr<ID3D11Texture2D> backBuffer;
    D3D11_TEXTURE2D_DESC desc = {};
    {
        MultithreadLock lock(m_gpu.context.Get());
        int32_t qr = GetBackBuffer(&backBuffer, &desc);
        if (qr < 0) return qr;

        const bool hdr10 = Hdr10Wanted();
        const DXGI_FORMAT wanted = hdr10 ? kHdr10CanvasFormat : kSdrCanvasFormat;
        if (desc.Format != wanted || m_outputSwitchIncomplete) {
            backBuffer = nullptr;
            bool refused = false;
            if (InternalEnableHdr10Output(hdr10, &refused) < 0) {
                // The frame goes on in whatever format the buffers now have.
                // A switch the platform refuses is not tried again until the
                // host asks again or the window is on another output; any
                // other failure (buffers held) is retried by the next frame.
                ORVA_LOG(m_logger, LOG_ERROR, kBeginPresent) << "InternalEableHdr10Output failed.";
                if (refused) {
                    m_hdr10Refused = true;
                    ReturnToSdrBuffers();
                }
            }
            HRESULT hr = m_gpu.swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(backBuffer.GetAddressOf()));
            if (FAILED(hr)) {
                ORVA_LOG(m_logger, LOG_ERROR, kBeginPresent) << "Get buffer failed.";
                return ERR_FAILED;
            }
            backBuffer->GetDesc(&desc);
        }

        if (static_cast<UINT>(width) != desc.Width || static_cast<UINT>(height) != desc.Height) {
            backBuffer = nullptr;
            // DXGI refuses while the host still holds an earlier canvas. The
            // frame then goes on at the buffers' old size, and the next
            // BeginPresent tries again.
            HRESULT hr = m_gpu.swapChain->ResizeBuffers(0, static_cast<UINT>(width), static_cast<UINT>(height), desc.Format, 0);
            if (FAILED(hr)) {
                ORVA_LOG(m_logger, LOG_ERROR, kBeginPresent)
                    << L"IDXGISwapChain::ResizeBuffers failed: hr = " << HresultText(hr) << L"\r\n";
            }
            qr = GetBackBuffer(&backBuffer, &desc);
            if (qr < 0) return qr;
        }
    }

    // The canvas has the size of the buffer it draws into, which is the
    // window's unless the resize was refused: placement follows the texture.
    return MakeCanvas(backBuffer.Get(), desc.Format, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height),
                      CANVAS_TAG_BACK_BUFFER, canvas);
}

int32_t DX11CanvasChain::_EndPresent(ICanvas* canvas) {
    ORVA_GUARD(canvas != nullptr, kEndPresent);
    std::lock_guard<std::mutex> guard(m_lock);
    // A device loss between BeginPresent and here leaves nothing to present.
    if (!m_gpu.swapChain) return StatusWithoutSwapChain(kEndPresent);
    // A canvas taken before a device reset was drawn into the old device's
    // buffer: presenting now would show the new swap chain's empty one.
    if (auto* own = OwnObject<DX11Canvas>(canvas)) {
        const int32_t usable = own->CheckDevice(m_gpu.device.Get(), m_logger, kOrvaSourceFile, __LINE__, kEndPresent);
        if (usable < 0) return usable;
    }

    HRESULT hr = S_OK;
    {
        MultithreadLock lock(m_gpu.context.Get());
        hr = m_gpu.swapChain->Present(0, 0);
    }
    if (const int32_t qr = ORVA_CHECK(hr, PresentResult, m_logger, kEndPresent,
                                      L"IDXGISwapChain::Present failed: hr = 0x%.8X\r\n"))
        return qr;
    return 0;
}

int32_t DX11CanvasChain::_CreateCanvas(uint32_t width, uint32_t height, uint32_t tag, ICanvas** canvas) {
    ORVA_GUARD(canvas != nullptr && *canvas == nullptr, kCreateCanvas);
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_gpu.swapChain) return StatusWithoutSwapChain(kCreateCanvas);

    DXGI_SWAP_CHAIN_DESC1 chainDesc = {};
    m_gpu.swapChain->GetDesc1(&chainDesc);

    const CD3D11_TEXTURE2D_DESC desc(chainDesc.Format, width, height, 1, 1, kCanvasBindFlags);
    ComPtr<ID3D11Texture2D> texture;
    HRESULT hr = m_gpu.device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kCreateCanvas,
                                      L"ID3D11Device::CreateTexture2D failed: hr = 0x%.8X\r\n"))
        return qr;
    return MakeCanvas(texture.Get(), desc.Format, static_cast<int32_t>(width), static_cast<int32_t>(height), tag, canvas);
}

// --- HDR10 output --------------------------------------------------------------

int32_t DX11CanvasChain::_EnableHdr10Output(bool enable) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (enable == m_hdr10Output) {
        ORVA_LOG(m_logger, LOG_INFO, kEnableHdr10Output)
            << "Hdr10 output is already " << (enable ? "enabled" : "disabled") << " or scheduled!";
        // Asking again is how the host learns that the platform refused the
        // standing request; it is not a new request and tries nothing.
        return enable && !Hdr10Wanted() ? ERR_FAILED : 0;
    }
    m_hdr10Output = enable;
    m_hdr10Refused = false;
    if (!m_hdr10MetaData.valid) ORVA_LOG(m_logger, LOG_WARNING, kEnableHdr10Output) << "No HDR10 metadata set.";
    return 0;
}

int32_t DX11CanvasChain::_SetHdr10Metadata(const Hdr10MetaData* metaData) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!metaData) {
        // Nothing to read: refused, and the stored record is kept.
        ORVA_LOG(m_logger, LOG_WARNING, kSetHdr10Metadata) << "Invalid metadata.";
        return ERR_INVALID_ARGUMENT;
    }
    // Works from one copy, so the record that is checked and logged is the same one that is
    // stored.
    const Hdr10MetaData record = *metaData;
    if (m_hdr10MetaData.valid) ORVA_LOG(m_logger, LOG_WARNING, kSetHdr10Metadata) << "Override HDR10 metadata.";
    if (!record.valid) ORVA_LOG(m_logger, LOG_WARNING, kSetHdr10Metadata) << "Invalid metadata.";
    // A record whose valid field is 0 is stored as well. It replaces the earlier one, and a later
    // switch to HDR10 then sends no mastering data. Storing is all that happens here;
    // InternalEnableHdr10Output passes the record to DXGI.
    m_hdr10MetaData = record;

    char text[512] = {};
    // snprintf cuts the text at 511 characters and ends it with a null, so long numbers cannot
    // overrun the buffer.
    std::snprintf(text, sizeof(text),
                  "Update HDR10 metadata.\nRedPrimary: %d, %d\nGreenPrimary: %d, %d\nBluePrimary: %d, %d\n"
                  "WhitePoint: %d, %d\nMasteringLuminance: %d, %d\nMCL: %d, MFALL: %d\nFlag: %d, %d",
                  record.redX, record.redY, record.greenX, record.greenY, record.blueX, record.blueY,
                  record.whitePointX, record.whitePointY, static_cast<int>(record.minMasteringLuminance),
                  static_cast<int>(record.maxMasteringLuminance), record.maxCLL, record.maxFALL, record.valid,
                  record.secondFlag);
    ORVA_LOG(m_logger, LOG_INFO, kSetHdr10Metadata) << text;
    return 0;
}

// `refused` is set when the platform cannot show HDR10 at all (no colour
// space interface, or the space not presentable on this output), as opposed
// to a failure that may pass, such as buffers still held.
int32_t DX11CanvasChain::InternalEnableHdr10Output(bool hdr10, bool* refused) {
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    if (FAILED(m_gpu.swapChain->GetDesc1(&desc))) return ERR_FAILED;

    const DXGI_FORMAT format = hdr10 ? kHdr10CanvasFormat : kSdrCanvasFormat;
    const DXGI_COLOR_SPACE_TYPE colourSpace =
        hdr10 ? DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 : DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;

    ComPtr<ID3D10Multithread> multithread;
    if (FAILED(m_gpu.context.As(&multithread))) {
        ORVA_LOG(m_logger, LOG_ERROR, kInternalEnableHdr10Output) << "Query MultiThread failed.";
        return ERR_FAILED;
    }
    MultithreadLock lock(multithread.Get());

    ComPtr<IDXGISwapChain4> swapChain4;
    if (FAILED(m_gpu.swapChain.As(&swapChain4))) {
        ORVA_LOG(m_logger, LOG_ERROR, kInternalEnableHdr10Output) << "Query IDXGISwapChain4 failed.";
        *refused = hdr10;
        return ERR_FAILED;
    }
    if (FAILED(swapChain4->ResizeBuffers(desc.BufferCount, desc.Width, desc.Height, format, desc.Flags))) {
        ORVA_LOG(m_logger, LOG_ERROR, kInternalEnableHdr10Output) << "ResizeBuffers failed.";
        return ERR_FAILED;
    }
    // Until the colour space is set the buffers' format alone no longer says
    // the switch is done.
    m_outputSwitchIncomplete = true;
    UINT support = 0;
    if (FAILED(swapChain4->CheckColorSpaceSupport(colourSpace, &support))) {
        ORVA_LOG(m_logger, LOG_ERROR, kInternalEnableHdr10Output) << "CheckColorSpaceSupport failed.";
        *refused = hdr10;
        return ERR_FAILED;
    }
    if (!(support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT)) {
        ORVA_LOG(m_logger, LOG_ERROR, kInternalEnableHdr10Output) << "This colorspace is not support for present.";
        *refused = hdr10;
        return ERR_FAILED;
    }
    if (FAILED(swapChain4->SetColorSpace1(colourSpace))) {
        ORVA_LOG(m_logger, LOG_ERROR, kInternalEnableHdr10Output) << "SetColorSpace failed or not support.";
        *refused = hdr10;
        return ERR_FAILED;
    }
    if (FAILED(swapChain4->SetHDRMetaData(DXGI_HDR_METADATA_TYPE_NONE, 0, nullptr))) {
        ORVA_LOG(m_logger, LOG_WARNING, kInternalEnableHdr10Output) << "SetColorSpace failed or not support, but continue.";
        return ERR_FAILED;
    }
    m_outputSwitchIncomplete = false;
    if (hdr10 && m_hdr10MetaData.valid) {
        const Hdr10MetaData& record = m_hdr10MetaData;
        DXGI_HDR_METADATA_HDR10 hdr10 = {};
        hdr10.RedPrimary[0] = record.redX;
        hdr10.RedPrimary[1] = record.redY;
        hdr10.GreenPrimary[0] = record.greenX;
        hdr10.GreenPrimary[1] = record.greenY;
        hdr10.BluePrimary[0] = record.blueX;
        hdr10.BluePrimary[1] = record.blueY;
        hdr10.WhitePoint[0] = record.whitePointX;
        hdr10.WhitePoint[1] = record.whitePointY;
        hdr10.MaxMasteringLuminance = record.maxMasteringLuminance;
        hdr10.MinMasteringLuminance = record.minMasteringLuminance;
        hdr10.MaxContentLightLevel = record.maxCLL;
        hdr10.MaxFrameAverageLightLevel = record.maxFALL;
        static_assert(sizeof(hdr10) == 28, "DXGI's HDR10 record");
        if (FAILED(swapChain4->SetHDRMetaData(DXGI_HDR_METADATA_TYPE_HDR10, sizeof(hdr10), &hdr10)))
            ORVA_LOG(m_logger, LOG_WARNING, kInternalEnableHdr10Output) << "SetHDRMetaData failed.";
    }
    return 0;
}

bool DX11CanvasChain::Hdr10Wanted() {
    if (!m_hdr10Output) return false;
    const HMONITOR output = MonitorFromWindow(Window(), MONITOR_DEFAULTTONEAREST);
    if (output != m_hdr10Display) {
        // Another output may show HDR10 where this one did not, or no longer
        // show it: the switch runs again there.
        m_hdr10Display = output;
        m_hdr10Refused = false;
        m_outputSwitchIncomplete = true;
    }
    return !m_hdr10Refused;
}

// After a refused switch the buffers may be 10-bit already while the colour
// space is still the SDR one: only their format has to go back. Called
// inside the multithread lock.
void DX11CanvasChain::ReturnToSdrBuffers() {
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    if (FAILED(m_gpu.swapChain->GetDesc1(&desc))) return;
    if (desc.Format != kSdrCanvasFormat) {
        const HRESULT hr =
            m_gpu.swapChain->ResizeBuffers(desc.BufferCount, desc.Width, desc.Height, kSdrCanvasFormat, desc.Flags);
        if (FAILED(hr)) {
            // Left incomplete: the next BeginPresent switches to SDR in full.
            ORVA_LOG(m_logger, LOG_ERROR, kBeginPresent)
                << L"IDXGISwapChain::ResizeBuffers failed: hr = " << HresultText(hr) << L"\r\n";
            return;
        }
    }
    m_outputSwitchIncomplete = false;
}

// --- capture -------------------------------------------------------------------

int32_t DX11CanvasChain::_GetCurrentImage(ICanvas* canvas, OrvaPlayer::Common::IMemoryBuffer** image) {
    ORVA_GUARD(image != nullptr && *image == nullptr, kGetCurrentImage);
    // Only our own canvases are read: their fields are used directly.
    auto* source = OwnObject<DX11Canvas>(canvas);
    ORVA_GUARD(source != nullptr, kGetCurrentImage);
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_gpu.swapChain) return StatusWithoutSwapChain(kGetCurrentImage);

    ComPtr<ID3D11Texture2D> texture = source->Target();
    if (!texture) {
        // A back buffer that could not be fetched after a resize.
        ORVA_LOG(m_logger, LOG_ERROR, kGetCurrentImage) << "The canvas has no target texture.";
        return ERR_INVALID_ARGUMENT;
    }
    const int32_t usable = source->CheckDevice(m_gpu.device.Get(), m_logger, kOrvaSourceFile, __LINE__, kGetCurrentImage);
    if (usable < 0) return usable;
    return m_capture.Capture(m_gpu.device.Get(), m_gpu.context.Get(), texture.Get(), m_spMemoryBufferFactory.Get(), image);
}

}  // namespace OrvaMediaAPI::Impl
