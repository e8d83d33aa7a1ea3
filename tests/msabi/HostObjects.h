// The Microsoft-ABI host's own objects: its logger (real virtual
// inheritance, as MSVC lays it out), the logger provider, the presenter's
// context with its repaint sink and host services, a frame source, and a
// canvas and a video device that are not the module's.
#pragma once

#include "OrvaMediaAPI.h"
#include "SmallUnknown.h"
#include "host/objects/CountedLogger.h"

namespace MsAbi {

// The project's logger base, here compiled by MSVC's rules.
class HostLogger final : public OrvaPlayer::Host::CountedLogger {
public:
    explicit HostLogger(const wchar_t* prefix) : m_prefix(prefix) {}

    bool ORVA_CALL IsEnabled(uint32_t level) override { return level <= 3; }
    void ORVA_CALL Write(uint32_t level, const wchar_t* file, int32_t line, const wchar_t* function,
                         const wchar_t* text) override;
    const wchar_t* ORVA_CALL GetTypeName() const override { return L"HostLogger"; }

    uint32_t Writes() const { return m_writes; }
    uint32_t PrefixedWrites() const { return m_prefixedWrites; }
    // How many HostLogger objects have been destroyed in this process.
    static uint32_t Destroyed();

private:
    ~HostLogger() override;

    const wchar_t* m_prefix;
    uint32_t m_writes = 0;
    uint32_t m_prefixedWrites = 0;
};

class LoggerProvider final
    : public SmallUnknown<OrvaPlayer::Common::ILoggerProvider, OrvaPlayer::Common::IID_ILoggerProvider> {
public:
    LoggerProvider(OrvaPlayer::Common::ILogger* logger, const wchar_t* prefix);

    OrvaPlayer::Common::ILogger* ORVA_CALL GetLogger() override { return m_logger; }
    const wchar_t* ORVA_CALL GetLogPrefix() override { return m_prefix; }

private:
    ~LoggerProvider() override;

    OrvaPlayer::Common::ILogger* m_logger;
    const wchar_t* m_prefix;
};

class InvalidateSink final : public SmallUnknown<OrvaMediaAPI::IInvalidateSink, OrvaMediaAPI::IID_IInvalidateSink> {
public:
    int32_t ORVA_CALL Invalidate(uint32_t) override { return 0; }
};

class HostServices final : public SmallUnknown<OrvaMediaAPI::IHostServices, OrvaMediaAPI::IID_IHostServices> {
public:
    int32_t ORVA_CALL GetService(REFGUID, REFIID, void** object) override;
};

class PresentationContext final : public SmallUnknown<OrvaMediaAPI::IPresentationContext> {
public:
    // Holds a reference to each.
    PresentationContext(OrvaMediaAPI::IInvalidateSink* sink, OrvaMediaAPI::IHostServices* services,
                        OrvaMediaAPI::IVideoDevice* device);

    int32_t ORVA_CALL Reserved3() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved4() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved5() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved6() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved7() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved8() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL Reserved9() override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) override;

private:
    ~PresentationContext() override;

    OrvaMediaAPI::IInvalidateSink* m_sink;
    OrvaMediaAPI::IHostServices* m_services;
    OrvaMediaAPI::IVideoDevice* m_device;
};

class FrameSource final : public SmallUnknown<OrvaMediaAPI::IImageFrameSource> {
public:
    explicit FrameSource(OrvaMediaAPI::IImageFrame* frame) : m_frame(frame) { m_frame->AddRef(); }

    int32_t ORVA_CALL Activate(OrvaMediaAPI::IImageFrame** frame) override;

private:
    ~FrameSource() override { m_frame->Release(); }

    OrvaMediaAPI::IImageFrame* m_frame;
};

// The host's own canvas, which the module must refuse rather than read.
class ForeignCanvas final : public SmallUnknown<OrvaMediaAPI::ICanvas, OrvaMediaAPI::IID_ICanvas> {
public:
    SIZE ORVA_CALL GetSize() override { return SIZE{64, 32}; }
    void ORVA_CALL Clear(const RECT*, uint32_t) override {}
    uint32_t ORVA_CALL GetTag() override { return 0; }
};

// A video device of the host's own, which components must refuse.
class ForeignVideoDevice final : public SmallUnknown<OrvaMediaAPI::IVideoDevice, OrvaMediaAPI::IID_IVideoDevice> {
public:
    uint32_t ORVA_CALL GetDeviceType() override { return OrvaMediaAPI::VIDEO_DEVICE_TYPE_D3D11; }
    uint32_t ORVA_CALL GetDecodingCaps() override { return 0; }
    int32_t ORVA_CALL GetService(REFGUID, REFIID, void** object) override;
    int32_t ORVA_CALL ResetDevice() override { return 0; }
    int32_t ORVA_CALL GetAdapterDescription(BSTR*) override { return 0; }
    uint32_t ORVA_CALL GetHdrCaps() override { return 0; }
    int32_t ORVA_CALL SetWindow(uint64_t) override { return 0; }
};

}  // namespace MsAbi
