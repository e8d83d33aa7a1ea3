// Random media types for the video frame processer: format blocks of every
// kind and of any length (in guarded, read-only memory that ends at an
// inaccessible page or starts right after one), header fields, subtypes,
// compression codes, rotation, flip and aspect attributes. Each answer is
// checked against what the type says, and after every refused type a good
// one must work again.
//
// Broken promises of the host stay out of the loop (PreconditionDeathTest.cpp
// lists them with their death tests).
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "DecoderFrameRecord.h"
#include "MediaTypeRecords.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostVideoFrame.h"
#include "tests/badinput/BadInputHost.h"
#include "tests/badinput/CaseRun.h"
#include "tests/badinput/GuardedArray.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/VideoServicesPatch.h"

namespace BadInput {
namespace {

using namespace OrvaMediaAPI;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostVideoFrame;
using OrvaTest::GuardedBuffer;

constexpr int kCases = 4000;
constexpr GUID kOtherFormat = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kNoGuid = {};
constexpr size_t kHeaderOffsetInfo = 48;   // VIDEOINFOHEADER::bmiHeader
constexpr size_t kHeaderOffsetInfo2 = 72;  // VIDEOINFOHEADER2::bmiHeader (also MPEG2VIDEOINFO)

struct Kind {
    const char* name;
    GUID formattype;
    uint32_t minimum;  // 0: a format type no header is read from
    size_t headerOffset;
};
const Kind kKinds[] = {
    {"VideoInfo", FORMAT_VideoInfo, 88, kHeaderOffsetInfo},
    {"VideoInfo2", FORMAT_VideoInfo2, 112, kHeaderOffsetInfo2},
    {"MPEG2Video", FORMAT_MPEG2Video, MPEG2VIDEOINFO_MIN_SIZE, kHeaderOffsetInfo2},
    {"VideoInfo", FORMAT_VideoInfo, 88, kHeaderOffsetInfo},
    {"VideoInfo2", FORMAT_VideoInfo2, 112, kHeaderOffsetInfo2},
    {"MPEG2Video", FORMAT_MPEG2Video, MPEG2VIDEOINFO_MIN_SIZE, kHeaderOffsetInfo2},
    {"other format", kOtherFormat, 0, kHeaderOffsetInfo2},
    {"no format", kNoGuid, 0, kHeaderOffsetInfo},
};

struct Subtype {
    const char* name;
    GUID guid;
};
const Subtype kSubtypes[] = {
    {"YV12", MEDIASUBTYPE_YV12}, {"YV12", MEDIASUBTYPE_YV12}, {"NV12", MEDIASUBTYPE_NV12},
    {"P010", MEDIASUBTYPE_P010}, {"RGB32", MEDIASUBTYPE_RGB32}, {"none", kNoGuid},
};
const uint32_t kCompressions[] = {0, 0, BI_COMPRESSION_DXVA, BI_COMPRESSION_DXVA_LOWER, BI_COMPRESSION_DXvA,
                                  BI_COMPRESSION_DxVA, 0x32315659, 0xFFFFFFFF};

bool IsSupportedType(const GUID& subtype, uint32_t compression) {
    const bool dxva = compression == BI_COMPRESSION_DXVA || compression == BI_COMPRESSION_DXVA_LOWER ||
                      compression == BI_COMPRESSION_DXvA || compression == BI_COMPRESSION_DxVA;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_NV12) || IsEqualGUID(subtype, MEDIASUBTYPE_P010)) return dxva;
    return IsEqualGUID(subtype, MEDIASUBTYPE_YV12);
}

// Header sizes: mostly small pictures, and the values at the edges.
int32_t Width(Random& random) {
    if (random.Percent(70)) return random.Between(1, 48);
    const int32_t edges[] = {0, -1, -64, INT32_MIN, INT32_MAX, 16385, 100000, 2, 1};
    return random.Pick(edges);
}
int32_t Height(Random& random) {
    if (random.Percent(70)) return random.Between(1, 40) * (random.Percent(30) ? -1 : 1);
    const int32_t edges[] = {0, INT32_MIN, INT32_MAX, -INT32_MAX, 16385, -100000, 1, -1};
    return random.Pick(edges);
}

int64_t Magnitude(int32_t value) { return value < 0 ? -static_cast<int64_t>(value) : value; }

// What the processer keeps from the types it accepted.
struct StreamState {
    uint32_t rotation = 0;
    uint32_t flip = 0;
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};

SIZE DisplaySize(int32_t width, int32_t height, const StreamState& state) {
    int32_t w = static_cast<int32_t>(Magnitude(width));
    int32_t h = static_cast<int32_t>(Magnitude(height));
    if (state.numerator != 0) w = static_cast<int32_t>(static_cast<int64_t>(state.numerator) * h / state.denominator);
    if (state.rotation == 1 || state.rotation == 3) std::swap(w, h);
    return SIZE{w, h};
}

class MediaTypes : public BadInputHost {
protected:
    // No video device, whatever the platform has: decoder-texture streams
    // cannot get their converter.
    void SetUp() override {
        BadInputHost::SetUp();
        m_refusal = std::make_unique<OrvaTest::VideoServicesPatch>(nullptr);
        ASSERT_TRUE(m_refusal->Ready());
    }
    void TearDown() override {
        BadInputHost::TearDown();
        m_refusal.reset();
    }

    // A small good frame through the current type; the image (or null) in `image`.
    int32_t ConvertGoodFrame(int32_t width, int32_t height, ComPtr<IImageFrame>* image) {
        ComPtr<HostVideoFrame> frame =
            ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, width, height));
        *image = nullptr;
        return m_processer->ConvertToImageFrame(frame.Get(), image->GetAddressOf());
    }

    StreamState m_state;
    std::unique_ptr<OrvaTest::VideoServicesPatch> m_refusal;
};

TEST_F(MediaTypes, AreAnsweredByWhatTheyDescribe) {
    CaseRun run("MediaTypes", kCases);
    run.Run([&](Random& random) {
        const Kind& kind = random.Pick(kKinds);
        const uint32_t nominal = kind.minimum ? kind.minimum : 112;
        uint32_t cbFormat = nominal;
        switch (random.Between(0, 7)) {  // half of them short or long
            case 0: cbFormat = 0; break;
            case 1: cbFormat = static_cast<uint32_t>(random.Between(1, static_cast<int32_t>(nominal) - 1)); break;
            case 2: cbFormat = nominal - 1; break;
            case 3: cbFormat = nominal + static_cast<uint32_t>(random.Between(1, 300)); break;
            default: break;
        }
        const bool nullBlock = random.Percent(8);
        const GuardedBuffer::Edge edge = random.Percent(50) ? GuardedBuffer::Edge::End : GuardedBuffer::Edge::Start;
        Subtype subtype = random.Pick(kSubtypes);
        const uint32_t compression = random.Pick(kCompressions);
        const int32_t width = Width(random);
        const int32_t height = Height(random);
        const uint32_t biSize = random.Percent(80) ? 40 : static_cast<uint32_t>(random.Next());

        const bool hasRotation = random.Percent(30);
        const uint32_t rotation =
            random.Percent(80) ? static_cast<uint32_t>(random.Between(0, 3)) : static_cast<uint32_t>(random.Next());
        const bool hasFlip = random.Percent(20);
        const uint32_t flip =
            random.Percent(70) ? static_cast<uint32_t>(random.Between(0, 1)) : static_cast<uint32_t>(random.Next());
        const bool hasAspect = random.Percent(25);
        uint32_t numerator = static_cast<uint32_t>(random.Between(1, 21));
        uint32_t denominator = static_cast<uint32_t>(random.Between(1, 11));
        if (random.Percent(15)) numerator = random.Percent(50) ? 0xFFFFFFFFu : 1u << 31;
        if (random.Percent(15)) denominator = random.Percent(50) ? 0xFFFFFFFFu : 7u;

        // What the processer must make of it.
        const bool headerFound = !nullBlock && kind.minimum != 0 && cbFormat >= kind.minimum;
        const bool sizeValid = width > 0 && height != 0 && height != INT32_MIN;
        const bool rotationValid = !hasRotation || rotation <= 3;
        // An unsupported subtype on a usable header is a broken precondition:
        // such types are made YV12 here.
        if (headerFound && sizeValid && rotationValid && !IsSupportedType(subtype.guid, compression))
            subtype = Subtype{"YV12", MEDIASUBTYPE_YV12};

        run.Describe(
            Text("%s block of %u bytes%s (%s edge guarded), subtype %s, compression 0x%08X, header %d x %d "
                 "(biSize %u); rotation %s%u, flip %s%u, aspect %s%u:%u",
                 kind.name, cbFormat, nullBlock ? " not given" : "", edge == GuardedBuffer::Edge::End ? "end" : "start",
                 subtype.name, compression, width, height, biSize, hasRotation ? "" : "(absent) ", rotation,
                 hasFlip ? "" : "(absent) ", flip, hasAspect ? "" : "(absent) ", numerator, denominator));

        // The block as a host hands it: only its cbFormat bytes exist, and
        // they are only to be read.
        GuardedBuffer block(cbFormat, edge);
        for (uint32_t i = 0; i < cbFormat; ++i) block.Data()[i] = static_cast<uint8_t>(random.Next());
        if (cbFormat >= kind.headerOffset + sizeof(BITMAPINFOHEADER)) {
            BITMAPINFOHEADER header = {};
            header.biSize = biSize;
            header.biWidth = width;
            header.biHeight = height;
            header.biPlanes = 1;
            header.biBitCount = 12;
            header.biCompression = compression;
            std::memcpy(block.Data() + kind.headerOffset, &header, sizeof(header));
        }
        block.MakeReadOnly();
        ComPtr<HostMediaType> type =
            ComPtr<HostMediaType>::Attach(HostMediaType::CreateRaw(subtype.guid, kind.formattype, {}));
        type->Record().cbFormat = cbFormat;
        type->Record().pbFormat = nullBlock ? nullptr : block.Data();
        if (hasRotation) type->SetUINT32(ATTR_ROTATION, rotation);
        if (hasFlip) type->SetUINT32(ATTR_FLIP, flip);
        if (hasAspect) {
            type->SetUINT32(ATTR_ASPECT_NUMERATOR, numerator);
            type->SetUINT32(ATTR_ASPECT_DENOMINATOR, denominator);
        }

        ForgetMessages();
        const int32_t result = m_processer->SetSourceMediaType(type.Get());
        if (!headerFound) {
            EXPECT_EQ(result, ERR_INVALID_ARGUMENT);
            EXPECT_TRUE(Logged(L"No bitmap info"));
        } else if (!sizeValid) {
            EXPECT_EQ(result, ERR_INVALID_ARGUMENT);
            EXPECT_TRUE(Logged(L"Invalid video size: " + std::to_wstring(width) + L"x" + std::to_wstring(height)));
        } else if (!rotationValid) {
            EXPECT_EQ(result, ERR_INVALID_ARGUMENT);
            EXPECT_TRUE(Logged(L"Invalid rotation: " + std::to_wstring(rotation)));
        } else {
            // The attributes are taken; absent ones keep the earlier values.
            if (hasRotation) m_state.rotation = rotation;
            if (hasFlip) m_state.flip = flip;
            if (hasAspect) {
                m_state.numerator = numerator;
                m_state.denominator = denominator;
            }
            // Without a video device a decoder-texture stream is refused with
            // the converter's code; a planar one is accepted.
            if (!IsEqualGUID(subtype.guid, MEDIASUBTYPE_YV12))
                EXPECT_LT(result, 0);
            else
                EXPECT_EQ(result, 0);
        }
        if (result < 0) {
            EXPECT_TRUE(Logged(L"Set media type failed: qr = " + std::to_wstring(result)));
        }
        run.Tally(result < 0 ? "refused" : "accepted");
        if (::testing::Test::HasFailure()) return;

        ComPtr<IImageFrame> image;
        if (result == 0) {
            const SIZE none = {};
            const GuardedArray<SIZE> nativeAnswer(&none, 1, GuardedArray<SIZE>::Output, random);
            const GuardedArray<SIZE> displayAnswer(&none, 1, GuardedArray<SIZE>::Output, random);
            const SIZE expected = DisplaySize(width, height, m_state);
            EXPECT_EQ(
                m_processer->GetNativeVideoSize(nativeAnswer.Data(), expected.cx != 0 ? displayAnswer.Data() : nullptr),
                0);
            const SIZE native = nativeAnswer[0], display = displayAnswer[0];
            EXPECT_EQ(native.cx, width);
            EXPECT_EQ(native.cy, Magnitude(height));
            if (expected.cx != 0) {
                EXPECT_EQ(display.cx, expected.cx);
                EXPECT_EQ(display.cy, expected.cy);
            }
            const int32_t rows = static_cast<int32_t>(Magnitude(height));
            const bool creatable = width <= 16384 && rows <= 16384 && static_cast<int64_t>(width) * rows <= 65536;
            ForgetMessages();
            // Too large a picture is refused before its frame is read: a small one stands in.
            const int32_t converted =
                creatable ? ConvertGoodFrame(width, rows, &image) : ConvertGoodFrame(16, 8, &image);
            if (!creatable) {
                // No texture that large: refused with the creation's code.
                EXPECT_EQ(converted, ERR_CREATE_RESOURCE);
                EXPECT_TRUE(Logged(L"Create image frame failed: qr = " + std::to_wstring(ERR_CREATE_RESOURCE)));
                return;
            }
            EXPECT_EQ(converted, 0);
            ASSERT_TRUE(image);
            // What a presenter reads from the image is what the stream said.
            EXPECT_EQ(image->GetRotation(), m_state.rotation);
            EXPECT_EQ(image->GetFlip(), m_state.flip);
            int32_t n = 0, d = 0;
            image->GetAspectRatio(&n, &d);
            EXPECT_EQ(static_cast<uint32_t>(n), m_state.numerator);
            EXPECT_EQ(static_cast<uint32_t>(d), m_state.denominator);
            return;
        }

        // A refused type leaves the processer refusing frames with its code...
        ForgetMessages();
        EXPECT_EQ(ConvertGoodFrame(16, 8, &image), result);
        EXPECT_FALSE(image);
        EXPECT_TRUE(Logged(L"Invalid status: qr = " + std::to_wstring(result)));
        // ...until a good type comes, which works at once.
        ComPtr<HostMediaType> good = ComPtr<HostMediaType>::Attach(
            HostMediaType::Create(MEDIASUBTYPE_YV12, OrvaPlayer::Host::VideoFormatBlock::VideoInfo2, 16, -8));
        EXPECT_EQ(m_processer->SetSourceMediaType(good.Get()), 0);
        EXPECT_EQ(ConvertGoodFrame(16, 8, &image), 0);
        EXPECT_TRUE(image);
    });
    // The generator reaches both answers often.
    if (!run.Replaying()) {
        EXPECT_GT(run.Count("accepted"), kCases / 8);
        EXPECT_GT(run.Count("refused"), kCases / 8);
    }
}

}  // namespace
}  // namespace BadInput
