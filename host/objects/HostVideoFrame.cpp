/*
 * Builds reference-counted video frames over planes allocated here, over a Direct3D 11 texture, or
 * over a record the caller supplies. Each factory fills m_record in its own way; GetAVFrame then
 * lends that record out. PlaneRows and PlaneRowBytes work from the record's current format and
 * size, so these must be set before either is called. FillFromBgra writes through the record's
 * data pointers and pitches and so follows later edits to them. A frame starts with one reference
 * and deletes itself when the last is released.
 */
#include "host/objects/HostVideoFrame.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "OrvaResultCodes.h"

namespace OrvaPlayer::Host {

using namespace OrvaMediaAPI;

namespace {

bool IsPlanarYuv(int32_t format) {
    return format == AV_FRAME_FORMAT_YUV420P || format == AV_FRAME_FORMAT_YUV422P ||
           format == AV_FRAME_FORMAT_YUV444P || format == AV_FRAME_FORMAT_YUV420P10LE;
}

// BGRA counts a whole pixel as one sample, so width times this is the row size for packed and
// planar formats alike.
int32_t BytesPerSample(int32_t format) {
    if (format == AV_FRAME_FORMAT_BGRA) return 4;
    return format == AV_FRAME_FORMAT_YUV420P10LE ? 2 : 1;
}

}  // namespace

HostVideoFrame* HostVideoFrame::CreatePlanar(int32_t format, int32_t width, int32_t height, int32_t lumaPitch) {
    auto* frame = new HostVideoFrame();
    AVFrame& record = frame->m_record;
    record.format = format;
    record.width = width;
    record.height = height;
    const int32_t planes = IsPlanarYuv(format) ? 3 : 1;
    // Must follow the assignments above, as PlaneRowBytes reads the format and width from the
    // record.
    const int32_t rowBytes = frame->PlaneRowBytes(0);
    // Rounds up to a multiple of 64: a row of 1000 10-bit samples is 2000 bytes and gets a pitch
    // of 2048, while 1920 bytes stay 1920.
    const int32_t pitch = lumaPitch > 0 ? lumaPitch : (rowBytes + 63) / 64 * 64;
    for (int i = 0; i < planes; ++i) {
        int32_t planePitch = pitch;
        // Half the luma pitch, but never less than a chroma row: half of an
        // odd-width 10-bit pitch is one byte short of it.
        if (i > 0 && format != AV_FRAME_FORMAT_YUV444P)
            planePitch = std::max((pitch + 1) / 2, frame->PlaneRowBytes(i));
        // With a pitch of 10 and five 10-bit samples across, (10 + 1) / 2 gives 5, but three
        // chroma samples need 6 bytes, so 6 is stored.
        record.linesize[i] = planePitch;
        // The vector owns the bytes and the record merely points into it, so resizing it later
        // would leave record.data dangling.
        frame->m_planes[i].assign(static_cast<size_t>(planePitch) * static_cast<size_t>(frame->PlaneRows(i)), 0);
        record.data[i] = frame->m_planes[i].data();
    }
    return frame;
}

HostVideoFrame* HostVideoFrame::CreateTexture(ID3D11Texture2D* texture, uint32_t slice, int32_t width, int32_t height) {
    auto* frame = new HostVideoFrame();
    // data[0] is a bare pointer; this member is what keeps the texture alive as long as the frame.
    frame->m_texture = texture;
    AVFrame& record = frame->m_record;
    record.format = AV_FRAME_FORMAT_D3D11;
    record.width = width;
    record.height = height;
    record.data[0] = reinterpret_cast<uint8_t*>(texture);
    record.data[1] = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(slice));
    return frame;
}

HostVideoFrame* HostVideoFrame::CreateOver(const AVFrame& record) {
    auto* frame = new HostVideoFrame();
    // Copies the record but not the pixels; m_planes stays empty, so PlaneBytes gives 0 for such a
    // frame.
    frame->m_record = record;
    return frame;
}

int32_t HostVideoFrame::PlaneRows(int i) const {
    const int32_t height = std::abs(m_record.height);
    if (i == 0 || !IsPlanarYuv(m_record.format)) return i == 0 ? height : 0;
    const bool halfHeight = m_record.format == AV_FRAME_FORMAT_YUV420P || m_record.format == AV_FRAME_FORMAT_YUV420P10LE;
    // Rounds up so that an odd last row still has chroma: 1081 luma rows give 541.
    return halfHeight ? (height + 1) / 2 : height;
}

int32_t HostVideoFrame::PlaneRowBytes(int i) const {
    const int32_t width = std::abs(m_record.width);
    const int32_t bytes = BytesPerSample(m_record.format);
    if (i == 0) return width * bytes;
    if (!IsPlanarYuv(m_record.format)) return 0;
    return (m_record.format == AV_FRAME_FORMAT_YUV444P ? width : (width + 1) / 2) * bytes;
}

size_t HostVideoFrame::PlaneBytes(int i) const { return m_planes[i].size(); }

void HostVideoFrame::FillFromBgra(const uint32_t* pixels, int32_t pitch) {
    const int32_t width = std::abs(m_record.width);
    const int32_t height = std::abs(m_record.height);
    const int32_t format = m_record.format;
    if (format == AV_FRAME_FORMAT_BGRA) {
        // Goes row by row because the two pitches may differ; padding after each row is left
        // alone.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(m_record.data[0] + static_cast<ptrdiff_t>(y) * m_record.linesize[0],
                        reinterpret_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch,
                        static_cast<size_t>(width) * 4);
        return;
    }
    if (!IsPlanarYuv(format)) return;
    const bool tenBit = format == AV_FRAME_FORMAT_YUV420P10LE;
    // Shifts give the luma block behind one chroma sample: 2x2 for 4:2:0, 2x1 for 4:2:2, 1x1 for
    // 4:4:4.
    const int32_t xShift = format == AV_FRAME_FORMAT_YUV444P ? 0 : 1;
    const int32_t yShift = (format == AV_FRAME_FORMAT_YUV420P || tenBit) ? 1 : 0;
    // The formulas yield 8-bit codes, and 10-bit ones are four times as large: white luma 235
    // becomes 940.
    const double scale = tenBit ? 4.0 : 1.0;
    auto store = [&](int plane, int32_t x, int32_t y, double code) {
        const int32_t maximum = tenBit ? 1023 : 255;
        int32_t value = static_cast<int32_t>(code * scale + 0.5);
        value = value < 0 ? 0 : (value > maximum ? maximum : value);
        uint8_t* row = m_record.data[plane] + static_cast<ptrdiff_t>(y) * m_record.linesize[plane];
        if (tenBit) {
            // Low byte first: 940 is 0x3AC, stored as 0xAC, 0x03.
            row[x * 2] = static_cast<uint8_t>(value & 0xFF);
            row[x * 2 + 1] = static_cast<uint8_t>(value >> 8);
        } else {
            row[x] = static_cast<uint8_t>(value);
        }
    };
    auto pixel = [&](int32_t x, int32_t y, double* r, double* g, double* b) {
        const uint32_t p = *reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                              static_cast<ptrdiff_t>(y) * pitch + x * 4);
        *r = (p >> 16) & 0xFF;
        *g = (p >> 8) & 0xFF;
        *b = p & 0xFF;
    };
    // BT.601: Kr 0.299, Kb 0.114; luma 16..235, chroma 16..240.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            double r, g, b;
            pixel(x, y, &r, &g, &b);
            // For white the three weights add up to 219, giving 235; black gives 16.
            store(0, x, y, 16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0);
        }
    }
    for (int32_t cy = 0; cy < PlaneRows(1); ++cy) {
        for (int32_t cx = 0; cx < PlaneRowBytes(1) / (tenBit ? 2 : 1); ++cx) {
            double sumU = 0.0, sumV = 0.0;
            int count = 0;
            // Blocks are cut at odd edges: with width 5 and halved chroma, cx 2 covers x 4 alone.
            // The rounding up in PlaneRows and PlaneRowBytes adds no block beyond the picture, so
            // count is at least 1.
            for (int32_t y = cy << yShift; y < ((cy + 1) << yShift) && y < height; ++y) {
                for (int32_t x = cx << xShift; x < ((cx + 1) << xShift) && x < width; ++x) {
                    double r, g, b;
                    pixel(x, y, &r, &g, &b);
                    sumU += 128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0;
                    sumV += 128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0;
                    ++count;
                }
            }
            store(1, cx, cy, sumU / count);
            store(2, cx, cy, sumV / count);
        }
    }
}

void HostVideoFrame::SetInterlaced(bool interlaced, bool topFieldFirst) {
    m_record.interlaced_frame = interlaced ? 1 : 0;
    m_record.top_field_first = topFieldFirst ? 1 : 0;
}

HRESULT HostVideoFrame::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // IUnknown is reachable through both bases; answering with the same one each time keeps the
    // pointer equal, as COM identity requires.
    if (IsEqualGUID(iid, IID_IUnknown)) {
        *object = static_cast<IVideoFrame*>(this);
    } else if (IsEqualGUID(iid, IID_IDecodedFrame) && m_offersDecodedFrame) {
        *object = static_cast<IDecodedFrame*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG HostVideoFrame::AddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG HostVideoFrame::Release() {
    // The ordering makes other threads' earlier writes visible before the delete. The count is
    // kept in a local because the object may be gone by the return.
    ULONG count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
}

Hdr10MetaData* HostVideoFrame::GetHDR10MetaData(Hdr10MetaData* result) {
    *result = m_metaData;
    return result;
}

// Lends a pointer into this object without adding a reference, so it is valid only while the frame
// lives. On an error *frame is left untouched.
int32_t HostVideoFrame::GetAVFrame(AVFrame** frame) {
    if (!frame) return ERR_INVALID_ARGUMENT;
    if (m_recordFailure < 0) return m_recordFailure;
    *frame = &m_record;
    return 0;
}

}  // namespace OrvaPlayer::Host
