/*
 * Builds a video media type whose record points into a format block owned by the same object.
 * Create picks the block layout and fills in the bitmap header, while CreateRaw takes the bytes as
 * given; both end in the constructor, which ties the record to the block and makes the attribute
 * store. The attribute methods pass straight through to that store and never touch the record or
 * the block.
 */
#include "host/objects/HostMediaType.h"

#include <cstring>
#include <utility>

#include "OrvaCommon.h"

namespace OrvaPlayer::Host {

using namespace OrvaMediaAPI;

namespace {
// MEDIATYPE_Video.
constexpr GUID kMajorVideo = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}  // namespace

HostMediaType* HostMediaType::Create(const GUID& subtype, VideoFormatBlock block, int32_t width, int32_t height,
                                     uint32_t compression) {
    // The VideoInfo layout is the default, and the branches below replace all three values
    // together: format type, block size and header offset must describe the same structure.
    GUID formattype = FORMAT_VideoInfo;
    size_t size = sizeof(VIDEOINFOHEADER);
    size_t headerOffset = offsetof(VIDEOINFOHEADER, bmiHeader);
    if (block == VideoFormatBlock::VideoInfo2) {
        formattype = FORMAT_VideoInfo2;
        size = sizeof(VIDEOINFOHEADER2);
        headerOffset = offsetof(VIDEOINFOHEADER2, bmiHeader);
    } else if (block == VideoFormatBlock::Mpeg2Video) {
        formattype = FORMAT_MPEG2Video;
        size = MPEG2VIDEOINFO_MIN_SIZE;
        // MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2, so the bitmap header sits at the same
        // offset in both.
        headerOffset = offsetof(VIDEOINFOHEADER2, bmiHeader);
    }
    // The block starts zeroed, so the fields not set below, biSizeImage among them, read as 0.
    auto* type = new HostMediaType(subtype, formattype, std::vector<uint8_t>(size, 0), headerOffset);
    // Not null here, because each layout has room for the whole header: for VideoInfo, 48 + 40
    // bytes fill the block of 88 exactly.
    BITMAPINFOHEADER* header = type->BitmapHeader();
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 12;
    header->biCompression = compression;
    return type;
}

HostMediaType* HostMediaType::CreateRaw(const GUID& subtype, const GUID& formattype, std::vector<uint8_t> block) {
    // Offset 0 marks the layout as unknown, so BitmapHeader returns null however long the block
    // is.
    return new HostMediaType(subtype, formattype, std::move(block), 0);
}

// The record borrows the storage of m_block, not of the parameter, which has been moved from by
// then. Whoever later resizes FormatBlock() must set pbFormat and cbFormat again, since the vector
// may reallocate and the record does not follow it. Record fields not assigned here stay zero.
HostMediaType::HostMediaType(const GUID& subtype, const GUID& formattype, std::vector<uint8_t> block,
                             size_t headerOffset)
    : m_block(std::move(block)), m_headerOffset(headerOffset) {
    m_record.majortype = kMajorVideo;
    m_record.subtype = subtype;
    m_record.bFixedSizeSamples = 1;
    m_record.formattype = formattype;
    m_record.cbFormat = static_cast<uint32_t>(m_block.size());
    m_record.pbFormat = m_block.empty() ? nullptr : m_block.data();
    Common::CreateAttributes(m_attributes.GetAddressOf());
}

BITMAPINFOHEADER* HostMediaType::BitmapHeader() {
    // Checks the real block, not cbFormat, so a test that shortens cbFormat can still reach the
    // header. A VideoInfo block cut to 87 bytes gives null, as the header needs bytes 48 to 87.
    if (m_headerOffset == 0 || m_block.size() < m_headerOffset + sizeof(BITMAPINFOHEADER)) return nullptr;
    return reinterpret_cast<BITMAPINFOHEADER*>(m_block.data() + m_headerOffset);
}

// Returns the live record, not a copy: later edits through Record() show through the pointer,
// which is valid only while this object exists.
const AM_MEDIA_TYPE* HostMediaType::GetAMMediaType() {
    ++m_recordRequests;
    return &m_record;
}

int32_t HostMediaType::SetBool(REFGUID key, bool value) { return m_attributes->SetBool(key, value); }
int32_t HostMediaType::SetUINT32(REFGUID key, uint32_t value) { return m_attributes->SetUINT32(key, value); }
int32_t HostMediaType::SetUINT64(REFGUID key, uint64_t value) { return m_attributes->SetUINT64(key, value); }
int32_t HostMediaType::SetDouble(REFGUID key, double value) { return m_attributes->SetDouble(key, value); }
int32_t HostMediaType::SetGUID(REFGUID key, REFGUID value) { return m_attributes->SetGUID(key, value); }
int32_t HostMediaType::SetString(REFGUID key, const wchar_t* value) { return m_attributes->SetString(key, value); }
int32_t HostMediaType::SetUnknown(REFGUID key, IUnknown* value) { return m_attributes->SetUnknown(key, value); }
int32_t HostMediaType::GetBool(REFGUID key, bool* value) { return m_attributes->GetBool(key, value); }
int32_t HostMediaType::GetUINT32(REFGUID key, uint32_t* value) { return m_attributes->GetUINT32(key, value); }
int32_t HostMediaType::GetUINT64(REFGUID key, uint64_t* value) { return m_attributes->GetUINT64(key, value); }
int32_t HostMediaType::GetDouble(REFGUID key, double* value) { return m_attributes->GetDouble(key, value); }
int32_t HostMediaType::GetUnknown(REFGUID key, REFIID iid, void** value) {
    return m_attributes->GetUnknown(key, iid, value);
}
int32_t HostMediaType::GetGUID(REFGUID key, GUID* value) { return m_attributes->GetGUID(key, value); }
int32_t HostMediaType::GetString(REFGUID key, wchar_t* buffer, uint32_t capacity, uint32_t* length) {
    return m_attributes->GetString(key, buffer, capacity, length);
}
bool HostMediaType::HasKey(REFGUID key) { return m_attributes->HasKey(key); }
int32_t HostMediaType::DeleteItem(REFGUID key) { return m_attributes->DeleteItem(key); }
// Empties the attributes only; the format description stays.
int32_t HostMediaType::Clear() { return m_attributes->Clear(); }
uint32_t HostMediaType::GetCount() { return m_attributes->GetCount(); }
// Copies the attributes alone. The store compares the destination with itself, not with this
// object, so passing this media type writes its values back over themselves.
int32_t HostMediaType::CopyTo(Common::IAttributes* destination) { return m_attributes->CopyTo(destination); }

}  // namespace OrvaPlayer::Host
