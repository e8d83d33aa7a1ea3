#include "convert/DX11VideoFrameProcesser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "DecoderFrameRecord.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "convert/DX11VAFrameConverter.h"
#include "convert/VideoTypeReader.h"
#include "convert/YV12FrameConverter.h"
#include "device/DX11VideoDevice.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/OwnObject.h"
#include "frame/SlotBoundary.h"
#include "image/DX11ImageFactory.h"

ORVA_SOURCE_FILE(L"DX11VideoFrameProcesser");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kCreateInstance = L"OrvaMediaAPI::Impl::DX11VideoFrameProcesser::CreateInstance";
constexpr const wchar_t* kConstructor = L"OrvaMediaAPI::Impl::DX11VideoFrameProcesser::DX11VideoFrameProcesser";
constexpr const wchar_t* kSetSourceMediaType = L"OrvaMediaAPI::Impl::DX11VideoFrameProcesser::SetSourceMediaType";
constexpr const wchar_t* kCreateResource = L"OrvaMediaAPI::Impl::DX11VideoFrameProcesser::CreateResource";
constexpr const wchar_t* kGetNativeVideoSize = L"OrvaMediaAPI::Impl::DX11VideoFrameProcesser::GetNativeVideoSize";
constexpr const wchar_t* kConvertToImageFrame = L"OrvaMediaAPI::Impl::DX11VideoFrameProcesser::ConvertToImageFrame";
constexpr const wchar_t* kOnDeviceReset = L"OrvaMediaAPI::Impl::DX11VideoFrameProcesser::OnDeviceReset";

// Widened to 64 bits first, because the magnitude of the most negative 32-bit value does not fit
// in 32 bits. A height of -1080 gives 1080. CreateResource refuses that most negative height, so
// the cast back fits.
int32_t PositiveHeight(SIZE size) { return static_cast<int32_t>(std::abs(static_cast<int64_t>(size.cy))); }
}  // namespace

int32_t DX11VideoFrameProcesser::CreateInstance(LoggerHolder&& logger, IVideoDevice* device, uint32_t /*reserved*/,
                                                IVideoFrameProcesser** processer) {
    // The output must be null on entry, so that no reference the caller still holds is
    // overwritten.
    ORVA_GUARD(processer != nullptr && *processer == nullptr, kCreateInstance);
    return ConstructInstance<DX11VideoFrameProcesser>(processer, std::move(logger), device);
}

DX11VideoFrameProcesser::DX11VideoFrameProcesser(LoggerHolder&& logger, IVideoDevice* device, int32_t* result)
    : m_logger(std::move(logger)) {
    // The converters take the concrete device class, so the interface pointer has to be resolved
    // to it before anything is built.
    auto* videoDevice = OwnObject<DX11VideoDevice>(device);
    ORVA_GUARD(videoDevice != nullptr, kConstructor);
    // This reference belongs to the shared_ptr made next, whose deleter gives it back. Without the
    // AddRef the deleter would release a reference that this object never took.
    videoDevice->AddRef();
    m_spVideoDevice = std::shared_ptr<DX11VideoDevice>(videoDevice, [](DX11VideoDevice* d) { d->Release(); });

    int32_t qr = device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                    reinterpret_cast<void**>(m_spD3D11Device.GetAddressOf()));
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kConstructor) << L"m_spVideoDevice->GetService failed: qr = " << qr;
        *result = qr;
        return;
    }
    ORVA_GUARD(m_spD3D11Device != nullptr, kConstructor);

    // The factory is the last construction step, so its code is the result of the whole
    // construction.
    qr = DX11ImageFactory::CreateInstance(m_logger, device, m_spImageFactory.GetAddressOf());
    if (qr < 0) ORVA_LOG(m_logger, LOG_ERROR, kConstructor) << L"D3D9ImageFactory::CreateInstance failed: qr = " << qr;
    *result = qr;
}

void* DX11VideoFrameProcesser::FindInterface(REFIID iid) {
    // The three ids are answered with the same IVideoFrameProcesser pointer; an unknown id gets
    // null.
    if (iid == IID_IUnknown || iid == IID_IVideoFrameProcesser || iid == IID_IVideoDeviceEventCallback)
        return static_cast<IVideoFrameProcesser*>(this);
    return nullptr;
}

int32_t DX11VideoFrameProcesser::SetSourceMediaType(IMediaType* type) {
    return ORVA_SLOT_BOUNDARY(m_logger, kSetSourceMediaType).Run([&] { return _SetSourceMediaType(type); });
}

int32_t DX11VideoFrameProcesser::_SetSourceMediaType(IMediaType* type) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Without a media type there is nothing to build from; the processer
    // stays as it was instead of losing a working converter.
    if (!type) {
        ORVA_LOG(m_logger, LOG_ERROR, kSetSourceMediaType) << L"No media type";
        return ERR_INVALID_ARGUMENT;
    }
    m_spD3D11Device = nullptr;
    m_converter.reset();
    if (type != m_spMediaType.Get()) m_spMediaType = type;
    ReadColor(type->GetAMMediaType());
    // While the device is lost the type is only read: OnDeviceReset builds
    // its converter, and conversions keep answering the loss until then. The
    // status is set before the message, which may itself run out of memory.
    const int32_t qr = GuardedCreateResource(type);
    if (!m_deviceLost) m_status = qr;
    if (qr < 0) ORVA_LOG(m_logger, LOG_ERROR, kSetSourceMediaType) << L"Set media type failed: qr = " << qr;
    return qr;
}

int32_t DX11VideoFrameProcesser::ReadStreamAttributes(IMediaType* type) {
    if (type->HasKey(ATTR_ROTATION)) {
        uint32_t rotation = 0;
        ORVA_GUARD(type->GetUINT32(ATTR_ROTATION, &rotation) >= 0, kCreateResource);
        // Every image carries the rotation, and an image's rotation is a
        // quarter-turn count 0 to 3: a value beyond would end the process
        // wherever the image is drawn. Refused here, where it comes in.
        if (rotation > 3) {
            ORVA_LOG(m_logger, LOG_ERROR, kCreateResource) << L"Invalid rotation: " << rotation;
            return ERR_INVALID_ARGUMENT;
        }
        m_rotation = rotation;
    }
    if (type->HasKey(ATTR_FLIP)) ORVA_GUARD(type->GetUINT32(ATTR_FLIP, &m_flip) >= 0, kCreateResource);
    // Both halves are read into locals and stored together after both have been checked, so the
    // members do not end up with a new numerator beside an old denominator. A numerator of 0 in
    // m_aspectRatio stands for no ratio, which is why 0 is not accepted here.
    if (type->HasKey(ATTR_ASPECT_NUMERATOR)) {
        uint32_t numerator = 0;
        uint32_t denominator = 0;
        ORVA_GUARD(type->GetUINT32(ATTR_ASPECT_NUMERATOR, &numerator) >= 0 && numerator != 0, kCreateResource);
        ORVA_GUARD(type->GetUINT32(ATTR_ASPECT_DENOMINATOR, &denominator) >= 0 && denominator != 0, kCreateResource);
        m_aspectRatio[0] = numerator;
        m_aspectRatio[1] = denominator;
    }
    return 0;
}

void DX11VideoFrameProcesser::ReadColor(const AM_MEDIA_TYPE* record) {
    const ExtendedColorInfo info = VideoTypeReader::ColorInfo(record);
    std::vector<std::wstring> fallbacks;
    m_color = ColorDescription::Resolve(info, &fallbacks);
    for (const std::wstring& text : fallbacks) ORVA_LOG(m_logger, LOG_WARNING, kSetSourceMediaType) << text;
    // A type that declares nothing keeps the log it always had.
    if (info.ToControlFlags() != ExtendedColorInfo{}.ToControlFlags())
        ORVA_LOG(m_logger, LOG_INFO, kSetSourceMediaType) << L"Colour: " << m_color.Text();
}

// The converter is gone by now: a build cut short by an exception must
// still leave its code in m_status, or the next frame would find a
// non-negative status without a converter.
int32_t DX11VideoFrameProcesser::GuardedCreateResource(IMediaType* type) {
    return ORVA_SLOT_BOUNDARY(m_logger, kCreateResource).Run([&] { return CreateResource(type); });
}

int32_t DX11VideoFrameProcesser::CreateResource(IMediaType* type) {
    const AM_MEDIA_TYPE* record = type->GetAMMediaType();
    BITMAPINFOHEADER header = {};
    if (!VideoTypeReader::FindBitmapHeader(record, &header)) {
        ORVA_LOG(m_logger, LOG_ERROR, kCreateResource) << L"No bitmap info";
        return ERR_INVALID_ARGUMENT;
    }
    // Images, converters and GetNativeVideoSize take the height's magnitude,
    // which the most negative height does not have in 32 bits.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) {
        ORVA_LOG(m_logger, LOG_ERROR, kCreateResource)
            << L"Invalid video size: " << static_cast<int32_t>(header.biWidth) << L"x"
            << static_cast<int32_t>(header.biHeight);
        return ERR_INVALID_ARGUMENT;
    }
    const int32_t attributes = ReadStreamAttributes(type);
    if (attributes < 0) return attributes;
    m_sourceSize = SIZE{header.biWidth, header.biHeight};
    m_displaySize = VideoTypeReader::DisplaySize(m_sourceSize, m_rotation, m_aspectRatio[0], m_aspectRatio[1]);
    m_subtype = record->subtype;

    ORVA_LOG(m_logger, LOG_INFO, kCreateResource)
        << L"Video type:" << L"\n\t< format: " << VideoTypeReader::SubtypeText(m_subtype) << L"\n\t< source size: "
        << static_cast<int32_t>(m_sourceSize.cx) << L"x" << static_cast<int32_t>(m_sourceSize.cy)
        << L"\n\t< aspect ratio: " << m_aspectRatio[0] << L":" << m_aspectRatio[1] << L"\n\t< rotation: "
        << m_rotation * 90 << L"\n\t< display size: " << static_cast<int32_t>(m_displaySize.cx) << L"x"
        << static_cast<int32_t>(m_displaySize.cy);

    const bool dxva = VideoTypeReader::IsDecoderTexture(m_subtype, header.biCompression);
    if (dxva) {
        ORVA_LOG(m_logger, LOG_INFO, kCreateResource)
            << (IsEqualGUID(m_subtype, MEDIASUBTYPE_NV12) ? L"NV12" : L"P010") << L" and DXVA";
    } else if (!IsEqualGUID(m_subtype, MEDIASUBTYPE_YV12)) {
        ORVA_LOG(m_logger, LOG_ERROR, kCreateResource) << L"m_converter == null";
        ORVA_GUARD(false, kCreateResource);
    }

    // A converter made now would hold the lost device until the reset.
    if (m_deviceLost) return 0;
    int32_t result = 0;
    m_converter = NewConverter(dxva, &result);
    m_isDXVA = dxva;
    m_converter->SetColor(m_color);
    if (dxva) {
        m_converter->SetShaderConversion(m_shaderConversion);
        m_converter->SetDeinterlace(m_deinterlace);
    } else {
        m_converter->SetDeinterlace(m_deinterlace);
        m_converter->SetShaderConversion(m_shaderConversion);
    }
    if (result < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kCreateResource) << L"Create frame converter failed: qr = " << result;
        return result;
    }
    return 0;
}

// Failure is reported through *result and not by a null pointer: the converter object exists
// either way. Running out of memory throws from make_shared and is left to the caller's boundary.
std::shared_ptr<FrameConverter> DX11VideoFrameProcesser::NewConverter(bool dxva, int32_t* result) {
    const SIZE size = {m_sourceSize.cx, PositiveHeight(m_sourceSize)};
    // The converter takes its logger as an rvalue, so a temporary copy is handed over and m_logger
    // stays usable for the next converter.
    if (dxva) return std::make_shared<DX11VAFrameConverter>(LoggerHolder(m_logger), m_spVideoDevice.get(), size, result);
    return std::make_shared<YV12FrameConverter>(LoggerHolder(m_logger), m_spVideoDevice.get(), size, result);
}

int32_t DX11VideoFrameProcesser::SwitchConverter(bool dxva) {
    int32_t result = 0;
    std::shared_ptr<FrameConverter> converter = NewConverter(dxva, &result);
    if (result < 0) {
        // The converter in place stays, so that m_isDXVA keeps naming the
        // kind it is; the next frame of the other kind tries again.
        ORVA_LOG(m_logger, LOG_ERROR, kConvertToImageFrame)
            << (dxva ? L"DX11VAFrameConverter::Create failed: qr = " : L"YV12FrameConverter::Create failed: qr = ")
            << result;
        return result;
    }
    ORVA_LOG(m_logger, LOG_ERROR, kConvertToImageFrame)
        << (dxva ? L"m_converter type(YV12-->DX11VA) change sucessed!" : L"m_converter type(DX11VA-->YV12) change sucessed!");
    // Only the shader-conversion flag is handed on; the new converter starts
    // with deinterlacing on.
    converter->SetShaderConversion(m_shaderConversion);
    converter->SetColor(m_color);
    m_converter = std::move(converter);
    m_isDXVA = dxva;
    return 0;
}

int32_t DX11VideoFrameProcesser::GetNativeVideoSize(SIZE* native, SIZE* display) {
    std::lock_guard<std::mutex> lock(m_lock);
    // CreateResource refuses widths of zero or less, so a width of 0 means that no media type has
    // been accepted yet.
    if (m_sourceSize.cx == 0) return ERR_INVALID_STATE;
    // Either pointer may be null when the caller wants only one of the two sizes.
    if (native) *native = SIZE{m_sourceSize.cx, PositiveHeight(m_sourceSize)};
    if (display) {
        ORVA_GUARD(m_displaySize.cx != 0, kGetNativeVideoSize);
        *display = m_displaySize;
    }
    return 0;
}

int32_t DX11VideoFrameProcesser::ConvertToImageFrame(IVideoFrame* frame, IImageFrame** image) {
    return ORVA_SLOT_BOUNDARY(m_logger, kConvertToImageFrame).Run([&] { return _ConvertToImageFrame(frame, image); });
}

int32_t DX11VideoFrameProcesser::_ConvertToImageFrame(IVideoFrame* frame, IImageFrame** image) {
    ORVA_GUARD(frame != nullptr && image != nullptr, kConvertToImageFrame);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_status < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvertToImageFrame) << L"Invalid status: qr = " << m_status;
        return m_status;
    }

    ComPtr<IDecodedFrame> decoded;
    frame->QueryInterface(IID_IDecodedFrame, reinterpret_cast<void**>(decoded.GetAddressOf()));
    ORVA_GUARD(decoded != nullptr, kConvertToImageFrame);
    AVFrame* record = nullptr;
    ORVA_GUARD(decoded->GetAVFrame(&record) >= 0 && record != nullptr, kConvertToImageFrame);

    int32_t qr = 0;
    const bool textureFrame = record->format == AV_FRAME_FORMAT_D3D11;
    if (textureFrame != m_isDXVA) {
        qr = SwitchConverter(textureFrame);
        if (qr < 0) return qr;
    }
    ORVA_GUARD(m_converter != nullptr, kConvertToImageFrame);

    const Hdr10MetaData metaData = frame->GetHDR10MetaData();
    ComPtr<IImageFrame> output;
    // HDR10 pictures stay PQ-coded in a 10-bit image, for the presenter's
    // HDR/SDR pass: a stream tagged ST 2084 makes one even for frames without
    // a metadata record.
    const bool tenBit = metaData.valid != 0 || m_color.IsPq();
    // Frames kept as planes get their RGB texture only when it is asked for.
    if (m_converter->KeepsPlanes(*record)) {
        // The processer made its factory itself: it is the module's own.
        qr = static_cast<DX11ImageFactory*>(m_spImageFactory.Get())
                 ->CreateDeferredImage(m_sourceSize.cx, PositiveHeight(m_sourceSize), tenBit, output.GetAddressOf());
    } else {
        qr = m_spImageFactory->CreateImage(m_sourceSize.cx, PositiveHeight(m_sourceSize), output.GetAddressOf(), tenBit);
    }
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvertToImageFrame) << L"Create image frame failed: qr = " << qr;
        return qr;
    }
    // The host library answers a store it has no memory for with none; an
    // image without one could carry neither stamp nor rotation.
    OrvaPlayer::Common::IAttributes* attributes = output->GetAttributes();
    if (!attributes) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvertToImageFrame) << L"The image frame has no attribute store.";
        return ERR_OUT_OF_MEMORY;
    }

    qr = m_converter->Convert(frame, output.Get());
    if (qr < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kConvertToImageFrame) << L"Convert video frame failed: qr = " << qr;
        return qr;
    }

    attributes->SetUINT64(ATTR_FRAME_STAMP, frame->GetFrameStamp());
    if (m_rotation != 0) attributes->SetUINT32(ATTR_ROTATION, m_rotation);
    if (m_flip != 0) attributes->SetUINT32(ATTR_FLIP, m_flip);
    if (m_aspectRatio[0] != 0) {
        attributes->SetUINT32(ATTR_ASPECT_NUMERATOR, m_aspectRatio[0]);
        attributes->SetUINT32(ATTR_ASPECT_DENOMINATOR, m_aspectRatio[1]);
    }
    output->SetHDR10MetaData(frame->GetHDR10MetaData());
    *image = output.Detach();
    return 0;
}

void DX11VideoFrameProcesser::OnDeviceLost() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_spD3D11Device = nullptr;
    m_converter.reset();
    m_spImageFactory->OnDeviceLost();
    m_status = ERR_DEVICE_LOST;
    m_deviceLost = true;
}

void DX11VideoFrameProcesser::OnDeviceReset() {
    // This slot has no return value, so a failed rebuild shows up through m_status, which the next
    // ConvertToImageFrame returns.
    ORVA_SLOT_BOUNDARY(m_logger, kOnDeviceReset).RunWithoutResult([&] { _OnDeviceReset(); });
}

void DX11VideoFrameProcesser::_OnDeviceReset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_deviceLost = false;
    if (m_spMediaType) {
        m_status = GuardedCreateResource(m_spMediaType.Get());
        if (m_status < 0) ORVA_LOG(m_logger, LOG_ERROR, kOnDeviceReset) << L"Reset device failed: qr = " << m_status;
    } else {
        // No media type yet: back to the state of a new processer, which
        // waits for SetSourceMediaType.
        m_status = 0;
    }
    m_spImageFactory->OnDeviceReset();
}

// Any nonzero value means on. The value is stored as well as applied, so a call made before a
// converter exists takes effect when CreateResource builds one.
void DX11VideoFrameProcesser::SetDeinterlace(uint32_t enable) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_deinterlace = enable != 0;
    if (m_converter) m_converter->SetDeinterlace(m_deinterlace);
}

// The stored value reaches later converters through both CreateResource and SwitchConverter, so it
// survives a change of frame kind in mid-stream.
void DX11VideoFrameProcesser::SetShaderConversion(uint32_t enable) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_shaderConversion = enable != 0;
    if (m_converter) m_converter->SetShaderConversion(m_shaderConversion);
}

}  // namespace OrvaMediaAPI::Impl
