// A decoded frame as a host hands it to ConvertToImageFrame: one object that
// answers IVideoFrame and IDecodedFrame and carries a decoder frame record
// (AVFrame) over planes it owns, or over a Direct3D 11 texture.
//
//   HostVideoFrame* frame = HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, 1920, 1080);
//   memset(frame->Plane(0), 16, frame->PlaneBytes(0));   // fill the planes
//   frame->SetFrameStamp(42);
//   processer->ConvertToImageFrame(frame, &image);
//   frame->Release();
//
// Record() may be edited freely (pitches, sizes, interlacing, even data
// pointers into memory the caller keeps alive), for frames a decoder would
// never make.
#pragma once

#include <d3d11.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "IDecodedFrame.h"
#include "IVideoFrame.h"
#include "frame/ComPtr.h"

namespace OrvaPlayer::Host {

class HostVideoFrame final : public OrvaMediaAPI::IVideoFrame, public OrvaMediaAPI::IDecodedFrame {
public:
    // System-memory planes for YUV420P, YUV422P, YUV444P, YUV420P10LE (three
    // planes) or BGRA (one plane), zero-filled. `lumaPitch` 0 picks the
    // plane's row bytes rounded up to 64; chroma planes of the subsampled
    // formats get half of it (rounded up, at least a chroma row), 4:4:4
    // chroma the full pitch.
    static HostVideoFrame* CreatePlanar(int32_t format, int32_t width, int32_t height, int32_t lumaPitch = 0);
    // A decoder texture frame: data[0] = `texture` (a reference is kept),
    // data[1] = `slice`, format AV_FRAME_FORMAT_D3D11.
    static HostVideoFrame* CreateTexture(ID3D11Texture2D* texture, uint32_t slice, int32_t width, int32_t height);
    // Any record; the planes it points to belong to the caller and must
    // outlive the frame.
    static HostVideoFrame* CreateOver(const OrvaMediaAPI::AVFrame& record);

    OrvaMediaAPI::AVFrame& Record() { return m_record; }
    // Plane i as made by CreatePlanar (null for planes it did not make).
    uint8_t* Plane(int i) const { return m_record.data[i]; }
    int32_t Pitch(int i) const { return m_record.linesize[i]; }
    // Rows and bytes per row of plane i's picture for the record's format and size.
    int32_t PlaneRows(int i) const;
    int32_t PlaneRowBytes(int i) const;
    // pitch x rows: the bytes CreatePlanar allocated for plane i.
    size_t PlaneBytes(int i) const;

    // Fills a YUV frame made by CreatePlanar from B8G8R8A8 pixels of the
    // frame's size with BT.601 limited-range codes (chroma averaged over each
    // subsampled block), or copies them into a BGRA frame. `pitch` in bytes.
    void FillFromBgra(const uint32_t* pixels, int32_t pitch);

    void SetFrameStamp(uint64_t stamp) { m_stamp = stamp; }
    void SetHdr10MetaData(const OrvaMediaAPI::Hdr10MetaData& metaData) { m_metaData = metaData; }
    void SetInterlaced(bool interlaced, bool topFieldFirst);
    // A negative code makes GetAVFrame fail with it; 0 restores success.
    void SetRecordFailure(int32_t code) { m_recordFailure = code; }
    // When false, QueryInterface refuses IDecodedFrame.
    void SetOffersDecodedFrame(bool offers) { m_offersDecodedFrame = offers; }

    // IUnknown: IUnknown, IDecodedFrame (IVideoFrame has no identifier).
    HRESULT ORVA_CALL QueryInterface(REFIID iid, void** object) override;
    ULONG ORVA_CALL AddRef() override;
    ULONG ORVA_CALL Release() override;
    // IVideoFrame
    uint64_t ORVA_CALL GetFrameStamp() override { return m_stamp; }
    OrvaMediaAPI::Hdr10MetaData* ORVA_CALL GetHDR10MetaData(OrvaMediaAPI::Hdr10MetaData* result) override;
    using OrvaMediaAPI::IVideoFrame::GetHDR10MetaData;
    // IDecodedFrame
    int32_t ORVA_CALL GetAVFrame(OrvaMediaAPI::AVFrame** frame) override;

private:
    HostVideoFrame() = default;
    ~HostVideoFrame() = default;

    std::atomic<ULONG> m_refCount{1};
    OrvaMediaAPI::AVFrame m_record = {};
    std::vector<uint8_t> m_planes[3];
    OrvaMediaAPI::Impl::ComPtr<ID3D11Texture2D> m_texture;
    uint64_t m_stamp = 0;
    OrvaMediaAPI::Hdr10MetaData m_metaData = {};
    int32_t m_recordFailure = 0;
    bool m_offersDecodedFrame = true;
};

}  // namespace OrvaPlayer::Host
