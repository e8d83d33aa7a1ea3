// A decoded frame over the player's own FFmpeg AVFrame, of whatever FFmpeg
// version the player builds with: FFmpegFrameRecord.h copies the fields the
// module reads into the module's record by name.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "FFmpegFrameRecord.h"
#include "HostObjects.h"

namespace Host {

class FFmpegFrame final : public Object<OrvaMediaAPI::IDecodedFrame, &OrvaMediaAPI::IID_IDecodedFrame>,
                          public OrvaMediaAPI::IVideoFrame {
public:
    // Null for a frame the module does not convert (another pixel format:
    // convert it first, with swscale say). The record points into `frame`'s
    // planes: keep `frame` alive and unchanged until this object is released.
    static FFmpegFrame* Create(const ::AVFrame* frame, uint64_t stamp) {
        OrvaMediaAPI::AVFrame record;
        if (OrvaMediaAPI::FillDecoderFrameRecord(frame, &record) != OrvaMediaAPI::QR_OK) return nullptr;
        return new FFmpegFrame(record, stamp);
    }

    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override {
        return Object::QueryInterface(iid, object);
    }
    ULONG ORVA_CALL AddRef() override { return Object::AddRef(); }
    ULONG ORVA_CALL Release() override { return Object::Release(); }

    int32_t ORVA_CALL GetAVFrame(OrvaMediaAPI::AVFrame** record) override {
        *record = &m_record;
        return 0;
    }
    uint64_t ORVA_CALL GetFrameStamp() override { return m_stamp; }
#if defined(_MSC_VER)
    OrvaMediaAPI::Hdr10MetaData ORVA_CALL GetHDR10MetaData() override { return OrvaMediaAPI::Hdr10MetaData{}; }
#else
    OrvaMediaAPI::Hdr10MetaData* ORVA_CALL GetHDR10MetaData(OrvaMediaAPI::Hdr10MetaData* result) override {
        *result = OrvaMediaAPI::Hdr10MetaData{};  // SDR; fill it from the stream's mastering data for HDR10
        return result;
    }
#endif

private:
    FFmpegFrame(const OrvaMediaAPI::AVFrame& record, uint64_t stamp) : m_record(record), m_stamp(stamp) {}

    OrvaMediaAPI::AVFrame m_record;
    uint64_t m_stamp;
};

}  // namespace Host
