/*
 * Keeps one picture as a Direct3D 11 texture with its size, attributes and HDR10 record, and gives
 * the texture out on request. A wrapped frame gets its texture at construction; a deferred one
 * starts with none, may be handed a picture through HoldPicture, and gets its texture when
 * QueryInterface or GetBuffer first asks, both through MakeTexture. m_lock guards the change from
 * held picture to texture. GetPixel and Update serve the other kind of frame, one wrapping a
 * dynamic texture, and work through the immediate context under the device's lock.
 */
#include "image/DX11ImageFrame.h"

#include <algorithm>
#include <cstring>

#include "OrvaCommon.h"
#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/QuadDrawer.h"

ORVA_SOURCE_FILE(L"DX11ImageFrame");

namespace OrvaMediaAPI::Impl {

using OrvaPlayer::Common::IAttributes;

int32_t DX11ImageFrame::CreateInstance(ID3D11Texture2D* texture, ID3D11Device* device, int32_t width,
                                       int32_t height, IImageFrame** frame) {
    ORVA_GUARD(frame != nullptr && *frame == nullptr, L"OrvaMediaAPI::Impl::DX11ImageFrame::CreateInstance");
    return ConstructInstance<DX11ImageFrame>(frame, texture, device, width, height);
}

int32_t DX11ImageFrame::CreateDeferred(ID3D11Device* device, int32_t width, int32_t height, DXGI_FORMAT format,
                                       const LoggerHolder& logger, IImageFrame** frame) {
    ORVA_GUARD(frame != nullptr && *frame == nullptr && width >= 1 && height >= 1,
               L"OrvaMediaAPI::Impl::DX11ImageFrame::CreateDeferred");
    ComPtr<IImageFrame> made;
    const int32_t qr = CreateInstance(nullptr, device, width, height, made.GetAddressOf());
    if (qr < 0) return qr;
    DX11ImageFrame* own = static_cast<DX11ImageFrame*>(made.Get());
    // These fields are set before the frame is handed out, so whoever receives it sees a deferred
    // frame from the start, and m_deferred can later be read without a lock. The format is needed
    // here because the constructor had no texture to take it from.
    own->m_deferred = true;
    own->m_format = format;
    own->m_logger = logger;
    *frame = made.Detach();
    return 0;
}

DX11ImageFrame::DX11ImageFrame(ID3D11Texture2D* texture, ID3D11Device* device, int32_t width, int32_t height,
                               int32_t* result)
    : m_spTexture(texture), m_spDevice(device) {
    ORVA_GUARD(device != nullptr, L"OrvaMediaAPI::Impl::DX11ImageFrame::DX11ImageFrame");
    OrvaPlayer::Common::CreateAttributes(m_spAttributes.GetAddressOf());
    m_size.cx = width;
    m_size.cy = height;
    m_spDevice->GetImmediateContext(m_spContext.GetAddressOf());
    if (m_spTexture) {
        D3D11_TEXTURE2D_DESC desc = {};
        m_spTexture->GetDesc(&desc);
        m_format = desc.Format;
    }
    *result = 0;
}

void DX11ImageFrame::HoldPicture(std::shared_ptr<PictureSource> picture) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Checked under the lock, as MakeTexture may be running on another thread. A picture given
    // after the texture exists would not be drawn, because MakeTexture returns early once
    // m_spTexture is set.
    ORVA_GUARD(m_deferred && !m_spTexture, L"OrvaMediaAPI::Impl::DX11ImageFrame::HoldPicture");
    m_spPicture = std::move(picture);
}

bool DX11ImageFrame::AwaitsPicture() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_deferred && !m_spTexture && !m_spPicture;
}

// The caller gets a share of the picture, so it stays alive for drawing even if MakeTexture drops
// the frame's own reference meanwhile.
std::shared_ptr<PictureSource> DX11ImageFrame::HeldPicture() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_spTexture ? nullptr : m_spPicture;
}

int32_t DX11ImageFrame::MakeTexture() {
    static constexpr const wchar_t* kFn = L"OrvaMediaAPI::Impl::DX11ImageFrame::MakeTexture";
    // A result of 0 here does not mean that a texture exists: a frame wrapped around a null
    // texture also leaves this way, which is why the callers test m_spTexture again.
    if (!m_deferred) return 0;
    // The device's lock first, as every draw takes it, then the frame's.
    MultithreadLock multithread(m_spContext.Get());
    std::lock_guard<std::mutex> lock(m_lock);
    // Of two threads asking at once, the second waits for the lock and finds the texture made, so
    // the picture is drawn once.
    if (m_spTexture) return 0;
    const CD3D11_TEXTURE2D_DESC desc(m_format, static_cast<UINT>(m_size.cx), static_cast<UINT>(m_size.cy), 1, 1,
                                     D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    ComPtr<ID3D11Texture2D> texture;
    HRESULT hr = m_spDevice->CreateTexture2D(&desc, nullptr, texture.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, TextureCreateResult, m_logger, kFn,
                                      L"ID3D11Device::CreateTexture2D failed: hr = 0x%.8X"))
        return qr;
    // Without a held picture the texture is given out undrawn, and its contents are undefined
    // until something renders into it.
    if (m_spPicture) {
        ComPtr<ID3D11RenderTargetView> view;
        hr = QuadDrawer::CreateTargetView(m_spDevice.Get(), texture.Get(), m_format, &view);
        if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kFn,
                                          L"CreateRenderTargetView failed: hr = 0x%.8X"))
            return qr;
        const D3D11_VIEWPORT viewport =
            QuadDrawer::Viewport(static_cast<float>(m_size.cx), static_cast<float>(m_size.cy));
        // A failed draw is logged by the picture; the texture is kept as drawn.
        m_spPicture->Draw(QuadDrawer::FullQuad(), view.Get(), viewport, nullptr);
    }
    // The planes go back to their owner for the next frame.
    m_spPicture.reset();
    // Stored only after both steps that can return early, so a failed call leaves the frame
    // without a texture but with its picture, and the next request tries again from the start.
    m_spTexture = std::move(texture);
    return 0;
}

void* DX11ImageFrame::FindInterface(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IImageFrame) return static_cast<IImageFrame*>(this);
    // The class id yields the address as the concrete class, so a caller must cast the void
    // pointer to DX11ImageFrame, not to IImageFrame.
    if (iid == kOwnClassId) return this;
    return nullptr;
}

HRESULT DX11ImageFrame::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == __uuidof(ID3D11Texture2D)) {
        *object = nullptr;
        if (MakeTexture() < 0 || !m_spTexture || FAILED(m_spTexture->QueryInterface(iid, object))) {
            *object = nullptr;
            return ERR_NO_INTERFACE;
        }
        return S_OK;
    }
    return ComObject<IImageFrame>::QueryInterface(iid, object);
}

IAttributes* DX11ImageFrame::GetAttributes() { return m_spAttributes.Get(); }

SIZE* DX11ImageFrame::GetSize(SIZE* result) {
    *result = m_size;
    return result;
}

void DX11ImageFrame::GetAspectRatio(int32_t* numerator, int32_t* denominator) {
    static constexpr const wchar_t* kFn = L"OrvaMediaAPI::Impl::DX11ImageFrame::GetAspectRatio";
    ORVA_GUARD(numerator != nullptr && denominator != nullptr, kFn);
    *numerator = 0;
    *denominator = 0;
    // A ratio of 0 and 0 means that none is set, or that there is no attribute store. Only the
    // numerator's key is looked for, so whoever sets it must set the denominator too.
    if (!m_spAttributes || !m_spAttributes->HasKey(ATTR_ASPECT_NUMERATOR)) return;
    uint32_t value = 0;
    ORVA_GUARD(m_spAttributes->GetUINT32(ATTR_ASPECT_NUMERATOR, &value) >= 0, kFn);
    *numerator = static_cast<int32_t>(value);
    value = 0;
    ORVA_GUARD(m_spAttributes->GetUINT32(ATTR_ASPECT_DENOMINATOR, &value) >= 0, kFn);
    *denominator = static_cast<int32_t>(value);
}

uint32_t DX11ImageFrame::GetRotation() {
    static constexpr const wchar_t* kFn = L"OrvaMediaAPI::Impl::DX11ImageFrame::GetRotation";
    if (!m_spAttributes || !m_spAttributes->HasKey(ATTR_ROTATION)) return 0;
    uint32_t value = 0;
    ORVA_GUARD(m_spAttributes->GetUINT32(ATTR_ROTATION, &value) >= 0 && value < 4, kFn);
    return value;
}

uint32_t DX11ImageFrame::GetFlip() {
    static constexpr const wchar_t* kFn = L"OrvaMediaAPI::Impl::DX11ImageFrame::GetFlip";
    if (!m_spAttributes || !m_spAttributes->HasKey(ATTR_FLIP)) return 0;
    uint32_t value = 0;
    ORVA_GUARD(m_spAttributes->GetUINT32(ATTR_FLIP, &value) >= 0, kFn);
    return value;
}

int32_t DX11ImageFrame::GetBuffer(REFIID riid, void** buffer) {
    // An interface other than the texture's is refused before MakeTexture, so such a request does
    // not make a deferred frame draw and give up its held picture.
    if (riid != __uuidof(ID3D11Texture2D)) {
        if (buffer) *buffer = nullptr;
        return ERR_INVALID_STATE;
    }
    if (!buffer) return ERR_NO_INTERFACE;
    *buffer = nullptr;
    if (MakeTexture() < 0 || !m_spTexture || FAILED(m_spTexture->QueryInterface(riid, buffer))) {
        *buffer = nullptr;
        return ERR_NO_INTERFACE;
    }
    return 0;
}

uint32_t DX11ImageFrame::GetPixel(int32_t x, int32_t y) {
    // A deferred frame's texture has default usage: nothing to read.
    if (m_deferred) return 0;
    ORVA_GUARD(m_spTexture != nullptr, L"OrvaMediaAPI::Impl::DX11ImageFrame::GetPixel");
    D3D11_TEXTURE2D_DESC desc = {};
    m_spTexture->GetDesc(&desc);
    if (desc.Usage != D3D11_USAGE_DYNAMIC) return 0;
    // The frame's size bounds the request; the texture's own size bounds the
    // read, in case a wrapper was given a size larger than its texture.
    if (x < 0 || x >= m_size.cx || y < 0 || y >= m_size.cy) return 0;
    if (static_cast<UINT>(x) >= desc.Width || static_cast<UINT>(y) >= desc.Height) return 0;

    // Dynamic textures give the CPU write access only, so the pixel is read
    // through a one-pixel staging copy.
    const CD3D11_TEXTURE2D_DESC stagingDesc(desc.Format, 1, 1, 1, 1, 0, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(m_spDevice->CreateTexture2D(&stagingDesc, nullptr, staging.GetAddressOf()))) return 0;

    // Update takes the locks in this order too, the reverse of MakeTexture's. The two orders do
    // not meet on one frame: only deferred frames reach the locks there, and they have already
    // returned here.
    std::lock_guard<std::mutex> lock(m_lock);
    MultithreadLock multithread(m_spContext.Get());
    // The box's far edges are exclusive: x = 5 and y = 7 give left 5, top 7, front 0, right 6,
    // bottom 8, back 1, which is a single texel, copied to position 0, 0 of the staging texture.
    const D3D11_BOX box = {static_cast<UINT>(x), static_cast<UINT>(y), 0, static_cast<UINT>(x) + 1,
                           static_cast<UINT>(y) + 1, 1};
    m_spContext->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, m_spTexture.Get(), 0, &box);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (FAILED(m_spContext->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return 0;
    uint32_t value = 0;
    // A pixel is read as 4 bytes; narrower formats give what fits.
    std::memcpy(&value, mapped.pData, std::min<size_t>(sizeof(value), mapped.RowPitch));
    m_spContext->Unmap(staging.Get(), 0);
    return value;
}

int32_t DX11ImageFrame::Update(const void* pixels, int32_t width, int32_t height, int32_t pitch, bool topDown,
                               const RECT* rects, uint32_t rectCount) {
    static constexpr const wchar_t* kFn = L"OrvaMediaAPI::Impl::DX11ImageFrame::Update";
    ORVA_GUARD(width >= 1 && height >= 1, kFn);
    // The source is `height` rows of `pitch` bytes; without them there is nothing safe to read.
    ORVA_GUARD(pixels != nullptr && pitch >= 1, kFn);
    // Tested before the texture guard, since a deferred frame may have no texture yet, and that is
    // an ordinary refusal rather than a broken precondition.
    if (m_deferred) return ERR_INVALID_STATE;
    ORVA_GUARD(m_spTexture != nullptr, kFn);
    D3D11_TEXTURE2D_DESC desc = {};
    m_spTexture->GetDesc(&desc);
    if (desc.Usage != D3D11_USAGE_DYNAMIC) return ERR_INVALID_STATE;

    std::lock_guard<std::mutex> lock(m_lock);
    // The picture must match the texture's own size, not m_size. That makes width and height valid
    // bounds for the texture as well when rectangles are clipped below.
    if (desc.Width != static_cast<UINT>(width) || desc.Height != static_cast<UINT>(height)) return ERR_INVALID_STATE;

    MultithreadLock multithread(m_spContext.Get());
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (FAILED(m_spContext->Map(m_spTexture.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return ERR_MAP;

    const uint8_t* source = static_cast<const uint8_t*>(pixels);
    uint8_t* target = static_cast<uint8_t*>(mapped.pData);
    const size_t sourcePitch = static_cast<size_t>(pitch);
    const size_t targetPitch = mapped.RowPitch;
    const size_t rows = static_cast<size_t>(height);

    if (!rects || rectCount == 0) {
        // One block copy is right only when the rows run in the same order and have the same
        // pitch. It reads the last source row at full pitch too, padding included.
        if (topDown && sourcePitch == targetPitch) {
            std::memcpy(target, source, rows * sourcePitch);
        } else {
            // The shorter pitch limits each row: a source pitch of 7672 bytes into a mapped pitch
            // of 7680 copies 7672 and leaves 8 bytes alone. For a bottom-up source of 4 rows,
            // target row 0 comes from source row 3.
            const size_t rowBytes = std::min(sourcePitch, targetPitch);
            for (size_t r = 0; r < rows; ++r) {
                const size_t sourceRow = topDown ? r : rows - 1 - r;
                std::memcpy(target + r * targetPitch, source + sourceRow * sourcePitch, rowBytes);
            }
        }
    } else {
        // A pixel is 4 bytes on both sides. Deriving it from pitch / width
        // would shift every column whenever a source or mapped row is padded.
        constexpr size_t sourcePixel = 4;
        constexpr size_t targetPixel = 4;
        for (uint32_t i = 0; i < rectCount; ++i) {
            // Clipped to the texture; what lies outside it is neither read nor written.
            const int32_t left = std::max<int32_t>(rects[i].left, 0);
            const int32_t top = std::max<int32_t>(rects[i].top, 0);
            const int32_t right = std::min<int32_t>(rects[i].right, width);
            const int32_t bottom = std::min<int32_t>(rects[i].bottom, height);
            // Drops empty and inverted rectangles and those wholly outside the picture, and so
            // keeps right - left positive before it is cast to an unsigned size.
            if (left >= right || top >= bottom) continue;
            // With width 100, both pitches 400 and a rectangle from column 90 to 130, right is
            // clipped to 100, both offsets are 360, and each row copies min(40, 40, 40) = 40
            // bytes.
            const size_t sourceOffset = static_cast<size_t>(left) * sourcePixel;
            const size_t targetOffset = static_cast<size_t>(left) * targetPixel;
            // Each offset must be below its pitch, or the unsigned subtractions below would wrap
            // round to huge counts. A pitch too short for the width can bring this about.
            if (sourceOffset >= sourcePitch || targetOffset >= targetPitch) continue;
            // Each row stays inside its own source and texture row.
            const size_t bytes = std::min({static_cast<size_t>(right - left) * sourcePixel, sourcePitch - sourceOffset,
                                           targetPitch - targetOffset});
            for (int32_t y = top; y < bottom; ++y) {
                // Rectangles are in picture rows, as the texture is stored
                // upright: a bottom-up source is read from the mirrored row, so
                // a rectangle update equals the whole-picture one inside it.
                const size_t sourceRow = topDown ? static_cast<size_t>(y) : rows - 1 - static_cast<size_t>(y);
                std::memcpy(target + static_cast<size_t>(y) * targetPitch + targetOffset,
                            source + sourceRow * sourcePitch + sourceOffset, bytes);
            }
        }
    }

    m_spContext->Unmap(m_spTexture.Get(), 0);
    return 0;
}

void DX11ImageFrame::SetHDR10MetaData(Hdr10MetaData metaData) { m_hdr10MetaData = metaData; }

Hdr10MetaData* DX11ImageFrame::GetHDR10MetaData(Hdr10MetaData* result) {
    *result = m_hdr10MetaData;
    return result;
}

ComPtr<ID3D11Texture2D> TextureOf(IImageFrame* frame, int32_t* result) {
    ComPtr<ID3D11Texture2D> texture;
    *result = frame->GetBuffer(IID_ID3D11Texture2D, reinterpret_cast<void**>(texture.GetAddressOf()));
    // A frame of another class may report success and still leave the pointer null; turning that
    // into an error lets callers take a non-negative result to mean that they hold a texture.
    if (*result >= 0 && !texture) *result = ERR_NO_INTERFACE;
    return texture;
}

}  // namespace OrvaMediaAPI::Impl
