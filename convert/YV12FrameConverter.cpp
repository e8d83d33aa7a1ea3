#include "convert/YV12FrameConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "convert/DX11InverseTelecineProcesser.h"
#include "convert/RowCopy.h"
#include "convert/YUV420PPaint.h"
#include "convert/YUV422PPaint.h"
#include "convert/YUV444PPaint.h"
#include "device/DX11VideoDevice.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/OwnObject.h"
#include "frame/QuadDrawer.h"
#include "image/DX11ImageFrame.h"

ORVA_SOURCE_FILE(L"YV12FrameConverter");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kConstructor = L"OrvaMediaAPI::Impl::YV12FrameConverter::YV12FrameConverter";
constexpr const wchar_t* kConvert = L"OrvaMediaAPI::Impl::YV12FrameConverter::Convert";
constexpr const wchar_t* kInverseTelecine = L"OrvaMediaAPI::Impl::YV12FrameConverter::YV12toNV12andInverseTelecine";

// A negative value cast straight to size_t would become huge and lose its effect as a bound in
// std::min; here it becomes 0 and nothing is copied.
size_t Positive(int32_t value) { return value > 0 ? static_cast<size_t>(value) : 0; }

// B8G8R8A8 pixels as R10G10B10A2: each 8-bit channel c becomes
// (c * 1023 + 127) / 255, alpha the top two bits.
void ExpandBgraRow(uint8_t* target, const uint8_t* source, size_t pixels) {
    for (size_t x = 0; x < pixels; ++x) {
        const uint8_t* p = source + 4 * x;
        auto ten = [](uint32_t c) { return (c * 1023 + 127) / 255; };
        const uint32_t value = ten(p[2]) | (ten(p[1]) << 10) | (ten(p[0]) << 20) | (static_cast<uint32_t>(p[3] >> 6) << 30);
        std::memcpy(target + 4 * x, &value, 4);
    }
}
// Opaque black in B8G8R8A8 and in R10G10B10A2.
constexpr uint32_t kBlackEightBit = 0xFF000000u;
constexpr uint32_t kBlackTenBit = 0xC0000000u;

// Everything of a width x height picture outside its top-left `rows` x
// `pixels` area set to `black`.
void FillBlack(uint8_t* target, size_t pitch, size_t rows, size_t pixels, size_t width, size_t height, uint32_t black) {
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = target + y * pitch;
        for (size_t x = y < rows ? pixels : 0; x < width; ++x) std::memcpy(row + 4 * x, &black, 4);
    }
}
}  // namespace

YV12FrameConverter::YV12FrameConverter(LoggerHolder&& logger, DX11VideoDevice* device, SIZE size, int32_t* result)
    : m_size(size), m_logger(std::move(logger)), m_spVideoDevice(device) {
    ORVA_GUARD(m_spVideoDevice != nullptr, kConstructor);
    const int32_t qr = m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                                   reinterpret_cast<void**>(m_spDevice.GetAddressOf()));
    ORVA_GUARD(qr >= 0 && m_spDevice != nullptr, kConstructor);
    // The context comes from the device obtained above, so textures made on m_spDevice can be used
    // with it.
    m_spDevice->GetImmediateContext(m_spContext.GetAddressOf());
    ORVA_GUARD(m_spContext != nullptr, kConstructor);
    *result = 0;
}

// Defined here because the header only forward-declares DX11VideoDevice, and the ComPtr that holds
// it needs the complete type to release it.
YV12FrameConverter::~YV12FrameConverter() = default;

int32_t YV12FrameConverter::Convert(IVideoFrame* frame, IImageFrame* image) {
    ORVA_GUARD(frame != nullptr && image != nullptr, kConvert);
    const SIZE imageSize = image->GetSize();
    ORVA_GUARD(imageSize.cx == m_size.cx && imageSize.cy == m_size.cy, kConvert);
    // An image made to take planes gets them; asking it for its texture
    // would make the RGB picture it exists to avoid.
    DX11ImageFrame* deferred = OwnObject<DX11ImageFrame>(image);
    if (deferred && deferred->AwaitsPicture()) {
        AVFrame* record = nullptr;
        if (const int32_t qr = ReadRecord(frame, &record)) return qr;
        if (KeepsPlanes(*record)) return KeepPlanes(*record, deferred);
    }
    ComPtr<ID3D11Texture2D> output;
    image->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(output.GetAddressOf()));
    ORVA_GUARD(output != nullptr, kConvert);
    AVFrame* record = nullptr;
    if (const int32_t qr = ReadRecord(frame, &record)) return qr;
    if (record->format == AV_FRAME_FORMAT_BGRA) return CopyBgra(*record, output.Get());

    if (!PreparePainter(record->format)) return ERR_FAILED;
    int32_t r = 0;
    // Progressive frames always go to the painter: nothing the processor was
    // told for an interlaced frame (field order, automatic processing) can
    // reach them.
    const bool deinterlacing = m_deinterlace && record->interlaced_frame != 0;
    if (deinterlacing) r = YV12toNV12andInverseTelecine(*record, output.Get());
    if (!deinterlacing || r < 0) {
        const int32_t drawn = DrawPlanar(*record, output.Get());
        if (drawn < 0) return drawn;
    }
    if (deinterlacing && r < 0) image->GetAttributes()->SetBool(ATTR_NEEDS_DEINTERLACE, true);
    return 0;
}

int32_t YV12FrameConverter::ReadRecord(IVideoFrame* frame, AVFrame** record) const {
    ComPtr<IDecodedFrame> decoded;
    frame->QueryInterface(IID_IDecodedFrame, reinterpret_cast<void**>(decoded.GetAddressOf()));
    ORVA_GUARD(decoded != nullptr, kConvert);
    const int32_t qr = decoded->GetAVFrame(record);
    ORVA_GUARD(qr >= 0 && *record != nullptr, kConvert);
    if (!(*record)->data[0]) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvert) << L"Frame without picture data";
        return ERR_INVALID_ARGUMENT;
    }
    return 0;
}

int32_t YV12FrameConverter::CopyBgra(const AVFrame& record, ID3D11Texture2D* output) {
    D3D11_TEXTURE2D_DESC outputDesc = {};
    output->GetDesc(&outputDesc);
    // Images are 8-bit or, for frames with HDR10 metadata, 10-bit: the
    // staging copy follows the image it is copied into.
    if (m_spStagingTexture && m_stagingTenBit != (outputDesc.Format == DXGI_FORMAT_R10G10B10A2_UNORM))
        m_spStagingTexture = nullptr;
    if (!m_spStagingTexture) {
        D3D11_TEXTURE2D_DESC desc = outputDesc;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        desc.MiscFlags = 0;
        m_stagingTenBit = desc.Format == DXGI_FORMAT_R10G10B10A2_UNORM;
        const HRESULT hr = m_spDevice->CreateTexture2D(&desc, nullptr, m_spStagingTexture.GetAddressOf());
        // No picture can be made; the frame is refused rather than handed
        // on as an empty image.
        if (const int32_t qr = ORVA_CHECK(hr, TextureCreateResult, m_logger, kConvert,
                                          L"CreateTexture2D failed: hr = 0x%.8X"))
            return qr;
    }

    MultithreadLock multithread(m_spContext.Get());
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const HRESULT hr = m_spContext->Map(m_spStagingTexture.Get(), 0, D3D11_MAP_WRITE, 0, &mapped);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_MAP, m_logger, kConvert, L"ID3D11DeviceContext::Map failed: hr = 0x%.8X"))
        return qr;
    // data[0] is the top row and each next row is linesize further, which
    // walks down in memory for a bottom-up frame, as in the planar paths.
    const uint8_t* start = record.data[0];
    const ptrdiff_t pitch = record.linesize[0];
    const size_t rows = std::min(Magnitude(record.height), Positive(m_size.cy));
    // Only the frame's own pixels of each row are read, and only as many as
    // the staging rows take.
    const size_t rowBytes = std::min({Magnitude(record.linesize[0]), static_cast<size_t>(mapped.RowPitch),
                                      Positive(record.width) * 4, Positive(m_size.cx) * 4});
    uint8_t* target = static_cast<uint8_t*>(mapped.pData);
    if (target && m_stagingTenBit) {
        // A 10-bit image (the frame carried HDR10 metadata) gets the same
        // colours in its own layout rather than the 8-bit bytes as they are.
        for (size_t r = 0; r < rows; ++r)
            ExpandBgraRow(target + r * mapped.RowPitch, start + static_cast<ptrdiff_t>(r) * pitch, rowBytes / 4);
    } else if (target) {
        CopyRows(target, mapped.RowPitch, start, pitch, rows, rowBytes);
    }
    // The staging copy keeps what earlier frames wrote: the part of the
    // image this frame does not cover is made black.
    if (target)
        FillBlack(target, mapped.RowPitch, rows, rowBytes / 4, Positive(m_size.cx), Positive(m_size.cy),
                  m_stagingTenBit ? kBlackTenBit : kBlackEightBit);
    m_spContext->Unmap(m_spStagingTexture.Get(), 0);
    m_spContext->CopyResource(output, m_spStagingTexture.Get());
    return 0;
}

void YV12FrameConverter::SetColor(const ColorDescription& color) {
    m_color = color;
    ++m_colorGeneration;
    if (m_spPainter) m_spPainter->SetColor(ColorOf(m_painterFormat));
    // The processor is asked again for the new colour.
    m_spInverseTelecine.reset();
}

ColorDescription YV12FrameConverter::ColorOf(int32_t format) const {
    ColorDescription color = m_color;
    if (format == AV_FRAME_FORMAT_YUVJ420P || format == AV_FRAME_FORMAT_YUVJ422P || format == AV_FRAME_FORMAT_YUVJ444P)
        color.range = YuvRange::Full;
    return color;
}

bool YV12FrameConverter::PreparePainter(int32_t format) {
    // A frame of another format than the painter's would be read with the
    // wrong plane sizes; the painter is rebuilt for it instead. So is one
    // whose resources failed, so that a passing fault does not last.
    if (m_spPainter && m_painterFormat == format && m_spPainter->Ready()) return true;
    int32_t result = 0;
    std::shared_ptr<YUVtoRGB> painter = MakePainter(format, &result);
    if (!painter) return false;
    ORVA_CHECK(result, result, m_logger, kConvert, L"new D3DPainter failed: qr = 0x%.8X");
    m_spPainter = std::move(painter);
    m_painterFormat = format;
    return true;
}

std::shared_ptr<YUVtoRGB> YV12FrameConverter::MakePainter(int32_t format, int32_t* result) const {
    const int32_t width = m_size.cx;
    const int32_t height = m_size.cy;
    const ColorDescription color = ColorOf(format);
    switch (format) {
        case AV_FRAME_FORMAT_YUV420P:
        case AV_FRAME_FORMAT_YUVJ420P:
        case AV_FRAME_FORMAT_YUV420P10LE:
            return std::make_shared<YUV420PPaint>(m_spDevice.Get(), width, height,
                                                  format == AV_FRAME_FORMAT_YUV420P10LE ? 10 : 8, m_logger, result,
                                                  color);
        case AV_FRAME_FORMAT_YUV422P:
        case AV_FRAME_FORMAT_YUVJ422P:
            return std::make_shared<YUV422PPaint>(m_spDevice.Get(), width, height, m_logger, result, color);
        case AV_FRAME_FORMAT_YUV444P:
        case AV_FRAME_FORMAT_YUVJ444P:
            return std::make_shared<YUV444PPaint>(m_spDevice.Get(), width, height, m_logger, result, color);
        default: return nullptr;
    }
}

bool YV12FrameConverter::KeepsPlanes(const AVFrame& record) const {
    // Interlaced frames may go through the video processor into an RGB
    // picture; they keep the route that makes one at once.
    if (m_deinterlace && record.interlaced_frame != 0) return false;
    switch (record.format) {
        case AV_FRAME_FORMAT_YUV420P:
        case AV_FRAME_FORMAT_YUVJ420P:
        case AV_FRAME_FORMAT_YUV420P10LE:
        case AV_FRAME_FORMAT_YUV422P:
        case AV_FRAME_FORMAT_YUVJ422P:
        case AV_FRAME_FORMAT_YUV444P:
        case AV_FRAME_FORMAT_YUVJ444P: return true;
        default: return false;
    }
}

std::shared_ptr<YUVtoRGB> YV12FrameConverter::FreePlanes(int32_t format) {
    if (format != m_planesFormat) {
        // Images still holding planes of the old format keep them alive.
        m_planes.clear();
        m_planesFormat = format;
    }
    for (KeptPlanes& kept : m_planes) {
        // Only the pool holds it: no image draws from it any more.
        if (kept.painter.use_count() != 1) continue;
        if (kept.colorGeneration != m_colorGeneration) {
            kept.painter->SetColor(ColorOf(format));
            kept.colorGeneration = m_colorGeneration;
        }
        return kept.painter;
    }
    int32_t result = 0;
    std::shared_ptr<YUVtoRGB> painter = MakePainter(format, &result);
    if (!painter) return nullptr;
    // Not kept: the next frame tries again, so that a passing fault does not last.
    if (ORVA_CHECK(result, result, m_logger, kConvert, L"new D3DPainter failed: qr = 0x%.8X")) return nullptr;
    m_planes.push_back(KeptPlanes{painter, m_colorGeneration});
    return painter;
}

int32_t YV12FrameConverter::KeepPlanes(const AVFrame& record, DX11ImageFrame* image) {
    std::shared_ptr<YUVtoRGB> planes = FreePlanes(record.format);
    // Without its resources there is no picture: the frame is refused
    // rather than handed on as an empty image, as on the drawing route.
    if (!planes) return ERR_CREATE_RESOURCE;
    {
        MultithreadLock multithread(m_spContext.Get());
        // A failed upload is logged by the painter; the picture is still
        // drawn from the planes it has.
        planes->Upload(PlanarSourceOf(record));
    }
    image->HoldPicture(std::move(planes));
    return 0;
}

int32_t YV12FrameConverter::DrawPlanar(const AVFrame& record, ID3D11Texture2D* output) {
    // A painter without its resources draws nothing: the frame is refused
    // rather than handed on as an empty image.
    if (!m_spPainter->Ready()) return ERR_CREATE_RESOURCE;
    D3D11_TEXTURE2D_DESC desc = {};
    output->GetDesc(&desc);
    ComPtr<ID3D11RenderTargetView> view;
    const HRESULT hr = QuadDrawer::CreateTargetView(m_spDevice.Get(), output, desc.Format, &view);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kConvert,
                                      L"CreateRenderTargetView failed: hr = 0x%.8X"))
        return qr;
    MultithreadLock multithread(m_spContext.Get());
    // A failed upload is logged by the painter; the picture is still drawn
    // from the planes it has.
    m_spPainter->DrawImage(PlanarSourceOf(record), view.Get());
    return 0;
}

int32_t YV12FrameConverter::YV12toNV12andInverseTelecine(const AVFrame& record, ID3D11Texture2D* output) {
    // The NV12 repack takes 8-bit 4:2:0 samples as they are; other planar
    // frames stay with the painter and are marked for later deinterlacing.
    if (record.format != AV_FRAME_FORMAT_YUV420P) return ERR_FAILED;
    if (!m_spInverseTelecine) {
        if (m_inverseTelecineFailed) return ERR_VP_VIEW;
        int32_t result = 0;
        DX11InverseTelecineProcesser::Create(&m_spInverseTelecine, LoggerHolder(m_logger), m_spVideoDevice.Get(),
                                             SIZE{record.width, std::abs(record.height)}, &result);
        if (result < 0 || !m_spInverseTelecine) {
            m_inverseTelecineFailed = true;
            ORVA_LOG(m_logger, LOG_ERROR, kInverseTelecine)
                << L"D3D9InverseTelecineProcesser::Create failed: qr = " << HresultText(result) << L"\r\n";
            return ERR_VP_VIEW;
        }
    }
    if (m_inverseTelecineFailed) return ERR_VP_VIEW;

    // A colour the processor cannot convert stays with the painter.
    D3D11_TEXTURE2D_DESC outputDesc = {};
    output->GetDesc(&outputDesc);
    if (!m_spInverseTelecine->TakesColor(ColorOf(record.format), outputDesc.Format)) return ERR_FAILED;

    int32_t qr = PrepareNV12Textures(output);
    if (qr < 0) return qr;
    {
        MultithreadLock multithread(m_spContext.Get());
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        const HRESULT hr = m_spContext->Map(m_spNV12Staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped);
        if (FAILED(hr) || !mapped.pData) {
            if (SUCCEEDED(hr)) m_spContext->Unmap(m_spNV12Staging.Get(), 0);
            ORVA_LOG(m_logger, LOG_ERROR, kInverseTelecine) << L"ID3D11DeviceContext::Map failed: hr = " << HresultText(hr);
            return ERR_MAP;
        }
        D3D11_TEXTURE2D_DESC desc = {};
        m_spNV12Staging->GetDesc(&desc);
        const PlanarSource planes = PlanarSourceOf(record);
        uint8_t* luma = static_cast<uint8_t*>(mapped.pData);
        const size_t pitch = mapped.RowPitch;
        CopyRows(luma, pitch, planes[0].data, planes[0].pitch, std::min<size_t>(planes[0].rows, desc.Height),
                 std::min<size_t>(planes[0].rowBytes, desc.Width));
        // The interleaved chroma plane follows the luma rows.
        uint8_t* chroma = luma + pitch * desc.Height;
        const size_t chromaRows = std::min<size_t>({Positive(planes[1].rows), Positive(planes[2].rows), desc.Height / 2});
        const size_t pairs = std::min<size_t>({Positive(planes[1].rowBytes), Positive(planes[2].rowBytes), pitch / 2});
        for (size_t row = 0; row < chromaRows; ++row) {
            const uint8_t* u = planes[1].data + static_cast<ptrdiff_t>(row) * planes[1].pitch;
            const uint8_t* v = planes[2].data + static_cast<ptrdiff_t>(row) * planes[2].pitch;
            uint8_t* target = chroma + row * pitch;
            for (size_t k = 0; k < pairs; ++k) {
                target[2 * k] = u[k];
                target[2 * k + 1] = v[k];
            }
        }
        m_spContext->Unmap(m_spNV12Staging.Get(), 0);
        m_spContext->CopyResource(m_spNV12Texture.Get(), m_spNV12Staging.Get());
    }

    const D3D11_VIDEO_FRAME_FORMAT order = record.top_field_first ? D3D11_VIDEO_FRAME_FORMAT_INTERLACED_TOP_FIELD_FIRST
                                                                  : D3D11_VIDEO_FRAME_FORMAT_INTERLACED_BOTTOM_FIELD_FIRST;
    qr = m_spInverseTelecine->Process(m_spNV12Texture.Get(), output, order);
    return ORVA_CHECK(qr, ERR_FAILED, m_logger, kInverseTelecine,
                      L"DX11InverseTelecineProcesser::Process failed: qr = 0x%.8X\r\n");
}

int32_t YV12FrameConverter::PrepareNV12Textures(ID3D11Texture2D* output) {
    if (m_spNV12Staging && m_spNV12Texture) return 0;
    D3D11_TEXTURE2D_DESC desc = {};
    output->GetDesc(&desc);
    desc.Format = DXGI_FORMAT_NV12;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    desc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> staging;
    HRESULT hr = m_spDevice->CreateTexture2D(&desc, nullptr, staging.GetAddressOf());
    if (SUCCEEDED(hr)) {
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.CPUAccessFlags = 0;
        hr = m_spDevice->CreateTexture2D(&desc, nullptr, m_spNV12Texture.ReleaseAndGetAddressOf());
    }
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kInverseTelecine,
                                      L"CreateTexture2D failed: hr = 0x%.8X")) {
        m_spNV12Texture = nullptr;
        return qr;
    }
    m_spNV12Staging = std::move(staging);
    return 0;
}

}  // namespace OrvaMediaAPI::Impl
