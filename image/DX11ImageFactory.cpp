/*
 * Makes GPU images for the host, either empty or filled from pixels in system memory, on the
 * Direct3D device behind the video device it was given. Calls that create images run inside the
 * slot boundary and do their work under m_lock. That lock covers the cached device, its immediate
 * context and the upload textures, which are dropped together when the device is lost and fetched
 * afresh on reset. Between those two events image creation fails with ERR_INVALID_STATE.
 */
#include "image/DX11ImageFactory.h"

#include <algorithm>
#include <cstring>

#include "OrvaResultCodes.h"
#include "device/DX11VideoDevice.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/SlotBoundary.h"
#include "image/DX11ImageFrame.h"

ORVA_SOURCE_FILE(L"DX11ImageFactory");

namespace OrvaMediaAPI::Impl {

namespace {
// Shared by a slot and its underscored body, so messages from either carry the slot's name.
constexpr const wchar_t* kOnDeviceReset = L"OrvaMediaAPI::Impl::DX11ImageFactory::OnDeviceReset";
constexpr const wchar_t* kCreateImageWithBits = L"OrvaMediaAPI::Impl::DX11ImageFactory::CreateImageWithBits";
}  // namespace

int32_t DX11ImageFactory::CreateInstance(const LoggerHolder& logger, IVideoDevice* device, IImageFactory** factory) {
    static constexpr const wchar_t* kFn = L"OrvaMediaAPI::Impl::DX11ImageFactory::CreateInstance";
    ORVA_GUARD(factory != nullptr && *factory == nullptr, kFn);
    // The constructor calls through the device without a test of its own, so an unsuitable one has
    // to be stopped here.
    ORVA_GUARD(OwnObject<DX11VideoDevice>(device) != nullptr, kFn);
    return ConstructInstance<DX11ImageFactory>(factory, logger, device);
}

// A constructor cannot return a code, so the outcome travels through *result; on failure both the
// device and the context stay null.
DX11ImageFactory::DX11ImageFactory(const LoggerHolder& logger, IVideoDevice* device, int32_t* result)
    : m_logger(logger), m_spVideoDevice(device) {
    static constexpr const wchar_t* kFn = L"OrvaMediaAPI::Impl::DX11ImageFactory::DX11ImageFactory";
    const int32_t qr = m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                                   reinterpret_cast<void**>(m_gpu.device.GetAddressOf()));
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kFn) << L"Get d3d device failed: qr = " << qr;
        m_gpu.device = nullptr;
        *result = qr;
        return;
    }
    m_gpu.device->GetImmediateContext(m_gpu.context.GetAddressOf());
    *result = 0;
}

void* DX11ImageFactory::FindInterface(REFIID iid) {
    // One pointer answers all three identifiers, which holds only while the event callback's slots
    // come first in IImageFactory's own table.
    if (iid == IID_IUnknown || iid == IID_IVideoDeviceEventCallback || iid == IID_IImageFactory)
        return static_cast<IImageFactory*>(this);
    return nullptr;
}

void DX11ImageFactory::OnDeviceLost() {
    std::lock_guard<std::mutex> lock(m_lock);
    ReleaseDeviceObjects();
}

// Takes no lock: both callers already hold m_lock, and std::mutex must not be locked twice by one
// thread. The staging textures go too, because they belong to the old device and cannot be used
// with a new one's context.
void DX11ImageFactory::ReleaseDeviceObjects() {
    m_uploads.ReleaseDeviceObjects();
    m_gpu = DeviceObjects();
}

// The slots that make objects or log run inside the slot boundary.
void DX11ImageFactory::OnDeviceReset() {
    ORVA_SLOT_BOUNDARY(m_logger, kOnDeviceReset).RunWithoutResult([&] { _OnDeviceReset(); });
}

// Drops the old objects before asking for new ones, so that if no device comes back the factory
// stays empty and does not keep a dead one. _CreateImage then refuses until a later reset
// succeeds.
void DX11ImageFactory::_OnDeviceReset() {
    static constexpr const wchar_t* kFn = kOnDeviceReset;
    std::lock_guard<std::mutex> lock(m_lock);
    ReleaseDeviceObjects();
    const int32_t qr = m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                                   reinterpret_cast<void**>(m_gpu.device.GetAddressOf()));
    ORVA_GUARD(qr >= 0 && m_gpu.device != nullptr, kFn);
    m_gpu.device->GetImmediateContext(m_gpu.context.GetAddressOf());
}

int32_t DX11ImageFactory::CreateImage(int32_t width, int32_t height, IImageFrame** image, bool tenBit) {
    static constexpr const wchar_t* kFn = L"OrvaMediaAPI::Impl::DX11ImageFactory::CreateImage";
    ORVA_GUARD(image != nullptr && *image == nullptr, kFn);
    return ORVA_SLOT_BOUNDARY(m_logger, kFn).Run([&] {
        std::lock_guard<std::mutex> lock(m_lock);
        // Built in a local and detached only after success, so on an error the caller's pointer is
        // still null and any partial frame is released.
        ComPtr<IImageFrame> frame;
        const int32_t qr = _CreateImage(width, height, tenBit, &frame);
        if (qr < 0) return qr;
        ORVA_GUARD(frame != nullptr, kFn);
        *image = frame.Detach();
        return qr;
    });
}

int32_t DX11ImageFactory::CreateDeferredImage(int32_t width, int32_t height, bool tenBit, IImageFrame** image) {
    static constexpr const wchar_t* kFn = L"OrvaMediaAPI::Impl::DX11ImageFactory::CreateImage";
    ORVA_GUARD(image != nullptr && *image == nullptr, kFn);
    return ORVA_SLOT_BOUNDARY(m_logger, kFn).Run([&] {
        std::lock_guard<std::mutex> lock(m_lock);
        ComPtr<IImageFrame> frame;
        // The last argument lets the frame come back before its texture exists.
        const int32_t qr = _CreateImage(width, height, tenBit, &frame, true);
        if (qr < 0) return qr;
        ORVA_GUARD(frame != nullptr, kFn);
        *image = frame.Detach();
        return qr;
    });
}

// Call with m_lock held: it reads m_gpu without locking.
int32_t DX11ImageFactory::_CreateImage(int32_t width, int32_t height, bool tenBit, ComPtr<IImageFrame>* image,
                                       bool deferred) {
    static constexpr const wchar_t* kFn = L"OrvaMediaAPI::Impl::DX11ImageFactory::_CreateImage";
    ORVA_GUARD(width >= 1 && height >= 1, kFn);
    if (!m_gpu.device) {
        ORVA_LOG(m_logger, LOG_ERROR, kFn) << L"No device";
        return ERR_INVALID_STATE;
    }
    // A picture larger than any texture is refused at once, by the
    // creation itself, rather than when its texture is first asked for.
    if (deferred && width <= D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION && height <= D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION) {
        // A 16384 x 16384 picture still gets here; one 16385 pixels wide goes on to
        // CreateTexture2D, which refuses it.
        return DX11ImageFrame::CreateDeferred(m_gpu.device.Get(), width, height,
                                              tenBit ? DXGI_FORMAT_R10G10B10A2_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM,
                                              m_logger, image->ReleaseAndGetAddressOf());
    }
    // One mip level and one array slice in default usage: the GPU can sample it and draw to it,
    // but the CPU cannot map it, which is why CreateImageWithBits goes through a staging texture.
    const CD3D11_TEXTURE2D_DESC desc(tenBit ? DXGI_FORMAT_R10G10B10A2_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM,
                                     static_cast<UINT>(width), static_cast<UINT>(height), 1, 1,
                                     D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    ComPtr<ID3D11Texture2D> texture;
    const HRESULT hr = m_gpu.device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, TextureCreateResult, m_logger, kFn,
                                      L"ID3D11Device::CreateTexture2D failed: hr = 0x%.8X"))
        return qr;
    return DX11ImageFrame::CreateInstance(texture.Get(), m_gpu.device.Get(), width, height,
                                          image->ReleaseAndGetAddressOf());
}

int32_t DX11ImageFactory::CreateImageWithBits(const void* pixels, int32_t width, int32_t height, int32_t pitch,
                                              bool topDown, IImageFrame** image) {
    return ORVA_SLOT_BOUNDARY(m_logger, kCreateImageWithBits).Run([&] {
        return _CreateImageWithBits(pixels, width, height, pitch, topDown, image);
    });
}

int32_t DX11ImageFactory::_CreateImageWithBits(const void* pixels, int32_t width, int32_t height, int32_t pitch,
                                               bool topDown, IImageFrame** image) {
    static constexpr const wchar_t* kFn = kCreateImageWithBits;
    ORVA_GUARD(width >= 1 && height >= 1, kFn);
    ORVA_GUARD(image != nullptr && *image == nullptr, kFn);
    // The source is `height` rows of `pitch` bytes; without them there is nothing safe to read.
    ORVA_GUARD(pixels != nullptr && pitch >= 1, kFn);

    std::lock_guard<std::mutex> lock(m_lock);
    ComPtr<IImageFrame> frame;
    // The underscored form, because CreateImage would lock m_lock again. Not deferred, since the
    // texture is needed at once, and not ten-bit, since the source is copied as four-byte B8G8R8A8
    // pixels.
    int32_t qr = _CreateImage(width, height, false, &frame);
    if (qr < 0) return qr;

    ComPtr<ID3D11Texture2D> texture;
    frame->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf()));
    // GetBuffer's return value is not looked at; the pointer itself shows whether it worked.
    ORVA_GUARD(texture != nullptr, kFn);
    ComPtr<ID3D11Texture2D> staging;
    HRESULT hr =
        m_uploads.NextStaging(m_gpu.device.Get(), static_cast<UINT>(width), static_cast<UINT>(height), &staging);

    // Taken after m_lock and held until the return, so Map, the row copies, Unmap and CopyResource
    // form one stretch on the immediate context, which is not thread-safe by itself. Keep this
    // order of the two locks.
    MultithreadLock multithread(m_gpu.context.Get());
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // A staging texture that could not be made is reported like a failed map.
    // (Staging textures take no discard: a plain write map is the cheapest.)
    if (SUCCEEDED(hr)) hr = m_gpu.context->Map(staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped);
    if (const int32_t failed = ORVA_CHECK(hr, ERR_MAP, m_logger, kFn, L"ID3D11DeviceContext::Map failed: hr = 0x%.8X")) {
        // Made again rather than trusted after a refusal.
        m_uploads.DropLastStaging();
        return failed;
    }

    const uint8_t* source = static_cast<const uint8_t*>(pixels);
    uint8_t* target = static_cast<uint8_t*>(mapped.pData);
    // Widened before multiplying: 16384 rows of 131072 bytes come to 2^31, one more than int32_t
    // can hold.
    const size_t sourcePitch = static_cast<size_t>(pitch);
    const size_t targetPitch = mapped.RowPitch;
    // The staging texture was made with exactly `height` rows.
    const size_t rows = static_cast<size_t>(height);
    // The driver chooses RowPitch and may pad it, so the two pitches often differ; the smaller one
    // keeps each copy inside both rows. It can exceed the picture's own row, so the caller's last
    // row must be readable for its padding too.
    const size_t rowBytes = std::min(sourcePitch, targetPitch);
    if (!topDown) {
        // The source's last row becomes the top one: with three rows, targets 0, 1, 2 take sources
        // 2, 1, 0.
        for (size_t r = 0; r < rows; ++r)
            std::memcpy(target + r * targetPitch, source + (rows - 1 - r) * sourcePitch, rowBytes);
    } else if (sourcePitch == targetPitch) {
        std::memcpy(target, source, rows * sourcePitch);
    } else {
        for (size_t r = 0; r < rows; ++r)
            std::memcpy(target + r * targetPitch, source + r * sourcePitch, rowBytes);
    }
    // Source rows shorter than the picture's: the staging texture is reused,
    // so the rest of each row is cleared rather than left from an earlier
    // picture (a new texture would be black there).
    const size_t pictureRowBytes = static_cast<size_t>(width) * 4;
    // For a width of 3 a picture row is 12 bytes; with a source pitch of 8, bytes 8 to 11 of each
    // row are zeroed.
    if (rowBytes < pictureRowBytes) {
        for (size_t r = 0; r < rows; ++r)
            std::memset(target + r * targetPitch + rowBytes, 0, pictureRowBytes - rowBytes);
    }
    // Unmap has to come first, as the GPU may not copy from a mapped resource. CopyResource takes
    // no rectangle and needs both textures to have the same size, so the staging texture must
    // match the picture exactly.
    m_gpu.context->Unmap(staging.Get(), 0);
    m_gpu.context->CopyResource(texture.Get(), staging.Get());
    *image = frame.Detach();
    return 0;
}

}  // namespace OrvaMediaAPI::Impl
