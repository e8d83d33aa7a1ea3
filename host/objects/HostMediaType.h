// The host's description of a video stream: a real AM_MEDIA_TYPE with its
// format block (VIDEOINFOHEADER, VIDEOINFOHEADER2 or MPEG2VIDEOINFO) and an
// attribute store for the rotation, flip and aspect-ratio keys.
//
//   HostMediaType* type = HostMediaType::Create(MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 1920, 1080);
//   type->SetUINT32(ATTR_ROTATION, 1);
//   processer->SetSourceMediaType(type);
//   type->Release();
//
// Tests that need a malformed record (short cbFormat, no block, another
// format type) edit Record() and BitmapHeader() directly.
#pragma once

#include <cstdint>
#include <vector>

#include "IMediaType.h"
#include "frame/ComPtr.h"
#include "common/HostUnknown.h"
#include "host/objects/UnidentifiedInterface.h"

namespace OrvaPlayer::Host {

enum class VideoFormatBlock {
    VideoInfo,   // FORMAT_VideoInfo, 88 bytes, bitmap header 48 bytes in
    VideoInfo2,  // FORMAT_VideoInfo2, 112 bytes, bitmap header 72 bytes in
    Mpeg2Video,  // FORMAT_MPEG2Video, 136 bytes, bitmap header 72 bytes in
};

class HostMediaType final : public Common::HostUnknown<OrvaMediaAPI::IMediaType, kUnidentifiedInterface> {
public:
    // A video media type of `subtype` whose bitmap header says width x height
    // (height may be negative) with `compression` as biCompression (for
    // instance BI_COMPRESSION_DXVA for decoder-texture streams).
    static HostMediaType* Create(const GUID& subtype, VideoFormatBlock block, int32_t width, int32_t height,
                                 uint32_t compression = 0);
    // Any format type with any block bytes (an empty block gives pbFormat null).
    static HostMediaType* CreateRaw(const GUID& subtype, const GUID& formattype, std::vector<uint8_t> block);

    // The record handed out by GetAMMediaType; cbFormat and pbFormat may be
    // changed freely (pbFormat must stay null or point into FormatBlock() or
    // into memory that outlives the type).
    OrvaMediaAPI::AM_MEDIA_TYPE& Record() { return m_record; }
    std::vector<uint8_t>& FormatBlock() { return m_block; }
    // The bitmap header inside a block made by Create; null for CreateRaw.
    BITMAPINFOHEADER* BitmapHeader();
    // Number of GetAMMediaType calls so far.
    uint32_t RecordRequests() const { return m_recordRequests; }

    // IMediaType
    const OrvaMediaAPI::AM_MEDIA_TYPE* ORVA_CALL GetAMMediaType() override;

    // IAttributes: forwarded to a store of the host library.
    int32_t ORVA_CALL SetBool(REFGUID key, bool value) override;
    int32_t ORVA_CALL SetUINT32(REFGUID key, uint32_t value) override;
    int32_t ORVA_CALL SetUINT64(REFGUID key, uint64_t value) override;
    int32_t ORVA_CALL SetDouble(REFGUID key, double value) override;
    int32_t ORVA_CALL SetGUID(REFGUID key, REFGUID value) override;
    int32_t ORVA_CALL SetString(REFGUID key, const wchar_t* value) override;
    int32_t ORVA_CALL SetUnknown(REFGUID key, IUnknown* value) override;
    int32_t ORVA_CALL GetBool(REFGUID key, bool* value) override;
    int32_t ORVA_CALL GetUINT32(REFGUID key, uint32_t* value) override;
    int32_t ORVA_CALL GetUINT64(REFGUID key, uint64_t* value) override;
    int32_t ORVA_CALL GetDouble(REFGUID key, double* value) override;
    int32_t ORVA_CALL GetUnknown(REFGUID key, REFIID iid, void** value) override;
    int32_t ORVA_CALL GetGUID(REFGUID key, GUID* value) override;
    int32_t ORVA_CALL GetString(REFGUID key, wchar_t* buffer, uint32_t capacity, uint32_t* length) override;
    bool ORVA_CALL HasKey(REFGUID key) override;
    int32_t ORVA_CALL DeleteItem(REFGUID key) override;
    int32_t ORVA_CALL Clear() override;
    uint32_t ORVA_CALL GetCount() override;
    int32_t ORVA_CALL CopyTo(Common::IAttributes* destination) override;

private:
    HostMediaType(const GUID& subtype, const GUID& formattype, std::vector<uint8_t> block, size_t headerOffset);

    OrvaMediaAPI::AM_MEDIA_TYPE m_record = {};
    std::vector<uint8_t> m_block;
    size_t m_headerOffset;  // 0: no known header
    uint32_t m_recordRequests = 0;
    OrvaMediaAPI::Impl::ComPtr<Common::IAttributes> m_attributes;
};

}  // namespace OrvaPlayer::Host
