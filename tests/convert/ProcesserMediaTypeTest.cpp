// The video frame processer reading real DirectShow media types: format
// blocks and their sizes, bitmap headers, rotation, aspect ratio, the DXVA
// marks, the description it logs, and what it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "convert/VideoTypeReader.h"
#include "tests/convert/ProcesserFixture.h"
#include "tests/support/AllocationFault.h"

using namespace OrvaMediaAPI;
using OrvaTest::ComPtr;
using OrvaTest::HostMediaType;
using OrvaTest::HostVideoFrame;
using OrvaTest::VideoFormatBlock;

namespace {

using ProcesserMediaType = OrvaTest::ProcesserFixture;

// One row builds a media type and names the outcome. The type's fields come first, then the faults
// to put into it, then what the processer must answer. A row with an error leaves native and
// display empty, because they are compared only for accepted types.
struct TypeCase {
    const char* name;
    GUID subtype;
    VideoFormatBlock block;
    int32_t width, height;
    uint32_t compression;
    // Only the declared size shrinks; the rows use 0 or 1. One byte less than the block needs must
    // already be refused with "No bitmap info", which pins the size check to the exact structure
    // size of each block kind.
    int32_t shortenBy;     // bytes taken off cbFormat
    // cbFormat keeps its full value in this case, so the size alone looks right and the pointer
    // has to be checked separately.
    bool noBlock;          // pbFormat null
    uint32_t rotation;     // 4: no ATTR_ROTATION key
    // Only the first number decides whether the keys are set, so a numerator of 0 can't be
    // expressed here. InconsistentAttributesAreFatal covers it.
    uint32_t aspect[2];    // {0, 0}: no aspect keys
    int32_t result;
    // Also selects which half of the checks runs: non-null goes with a nonzero result, null with
    // result 0.
    const wchar_t* error;  // the level-1 reason, or null
    // native is the header's size with the height's sign dropped. display is that size after the
    // aspect ratio and then the rotation have been applied.
    SIZE native, display;
};

// Rotation counts quarter turns and 0 to 3 are valid, so 4 is free to mean "leave the key out". A
// row can't test the value 4 itself; 5 and 0xFFFFFFFF stand for the range above 3.
constexpr uint32_t kNoRotation = 4;

// The aspect ratio keeps the height and recomputes the width as height * numerator / denominator
// in whole numbers: 1080 * 4 / 3 = 1440, and 1000 * 16 / 9 = 1777 with the fraction dropped. Odd
// turns then swap the sides: 1440x1080 at 16:9 widens to 1920x1080 and a quarter turn makes it
// 1080x1920. Turning first would give another result.
const TypeCase kCases[] = {
    {"VideoInfo", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo, 1920, 1080, 0, 0, false, kNoRotation, {0, 0}, 0,
     nullptr, {1920, 1080}, {1920, 1080}},
    {"VideoInfo2", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 720, 576, 0, 0, false, kNoRotation, {0, 0}, 0,
     nullptr, {720, 576}, {720, 576}},
    {"MPEG2Video", MEDIASUBTYPE_YV12, VideoFormatBlock::Mpeg2Video, 1280, 720, 0, 0, false, kNoRotation, {0, 0}, 0,
     nullptr, {1280, 720}, {1280, 720}},
    {"VideoInfo one byte short", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo, 1920, 1080, 0, 1, false, kNoRotation,
     {0, 0}, ERR_INVALID_ARGUMENT, L"No bitmap info", {}, {}},
    {"VideoInfo2 one byte short", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 1920, 1080, 0, 1, false,
     kNoRotation, {0, 0}, ERR_INVALID_ARGUMENT, L"No bitmap info", {}, {}},
    {"MPEG2Video one byte short", MEDIASUBTYPE_YV12, VideoFormatBlock::Mpeg2Video, 1920, 1080, 0, 1, false,
     kNoRotation, {0, 0}, ERR_INVALID_ARGUMENT, L"No bitmap info", {}, {}},
    {"no format block", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo, 1920, 1080, 0, 0, true, kNoRotation, {0, 0},
     ERR_INVALID_ARGUMENT, L"No bitmap info", {}, {}},
    {"width 0", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo, 0, 1080, 0, 0, false, kNoRotation, {0, 0},
     ERR_INVALID_ARGUMENT, L"Invalid video size: 0x1080", {}, {}},
    {"negative width", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, -64, 48, 0, 0, false, kNoRotation, {0, 0},
     ERR_INVALID_ARGUMENT, L"Invalid video size: -64x48", {}, {}},
    {"height 0", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 64, 0, 0, 0, false, kNoRotation, {0, 0},
     ERR_INVALID_ARGUMENT, L"Invalid video size: 64x0", {}, {}},
    {"negative height", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 1920, -1080, 0, 0, false, kNoRotation,
     {0, 0}, 0, nullptr, {1920, 1080}, {1920, 1080}},
    // Its magnitude does not fit 32 bits: every frame of it would be a broken precondition of the image factory.
    {"most negative height", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 64, INT32_MIN, 0, 0, false, kNoRotation,
     {0, 0}, ERR_INVALID_ARGUMENT, L"Invalid video size: 64x-2147483648", {}, {}},
    {"quarter turn", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 1920, 1080, 0, 0, false, 1, {0, 0}, 0, nullptr,
     {1920, 1080}, {1080, 1920}},
    {"half turn", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 1920, 1080, 0, 0, false, 2, {0, 0}, 0, nullptr,
     {1920, 1080}, {1920, 1080}},
    {"three quarter turn", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 1920, 1080, 0, 0, false, 3, {0, 0}, 0,
     nullptr, {1920, 1080}, {1080, 1920}},
    // Images carry the stream's rotation, and an image's rotation beyond 3 ends the process where it is drawn.
    {"rotation beyond three quarter turns", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 64, 48, 0, 0, false, 5,
     {0, 0}, ERR_INVALID_ARGUMENT, L"Invalid rotation: 5", {}, {}},
    {"rotation 0xFFFFFFFF", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 64, 48, 0, 0, false, 0xFFFFFFFF, {0, 0},
     ERR_INVALID_ARGUMENT, L"Invalid rotation: 4294967295", {}, {}},
    {"aspect 4:3", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 1920, 1080, 0, 0, false, kNoRotation, {4, 3}, 0,
     nullptr, {1920, 1080}, {1440, 1080}},
    {"aspect 16:9 on 1000 rows, truncated", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 1000, 1000, 0, 0, false,
     kNoRotation, {16, 9}, 0, nullptr, {1000, 1000}, {1777, 1000}},
    {"aspect 16:9 then a quarter turn", MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 1440, 1080, 0, 0, false, 1,
     {16, 9}, 0, nullptr, {1440, 1080}, {1080, 1920}},
    {"NV12 DXVA", MEDIASUBTYPE_NV12, VideoFormatBlock::VideoInfo2, 1920, 1080, BI_COMPRESSION_DXVA, 0, false,
     kNoRotation, {0, 0}, 0, nullptr, {1920, 1080}, {1920, 1080}},
    {"NV12 dxva", MEDIASUBTYPE_NV12, VideoFormatBlock::VideoInfo, 1920, 1080, BI_COMPRESSION_DXVA_LOWER, 0, false,
     kNoRotation, {0, 0}, 0, nullptr, {1920, 1080}, {1920, 1080}},
    {"NV12 DXvA", MEDIASUBTYPE_NV12, VideoFormatBlock::Mpeg2Video, 1920, 1080, BI_COMPRESSION_DXvA, 0, false,
     kNoRotation, {0, 0}, 0, nullptr, {1920, 1080}, {1920, 1080}},
    {"P010 DxVA", MEDIASUBTYPE_P010, VideoFormatBlock::VideoInfo2, 3840, 2160, BI_COMPRESSION_DxVA, 0, false,
     kNoRotation, {0, 0}, 0, nullptr, {3840, 2160}, {3840, 2160}},
};

// Each row takes a well-formed type from MediaType, damages or extends it, and hands it over once.
// The log is checked along with the result code, since several different faults share
// ERR_INVALID_ARGUMENT and only the text tells them apart.
TEST_F(ProcesserMediaType, FormatBlocksAndHeadersAsATable) {
    UseVideoDouble();  // lets the DXVA converter be built
    for (const TypeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh processer each time: sizes and attributes carry over otherwise.
        m_processer = nullptr;
        ASSERT_EQ(OrvaTest::ModuleFactory()->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(),
                                                                       m_processer.GetAddressOf()),
                  0);
        // The faults and attributes below are applied to this finished type, so they must come
        // after this call and before SetSourceMediaType reads it.
        ComPtr<HostMediaType> type = MediaType(c.subtype, c.width, c.height, c.compression, c.block);
        type->Record().cbFormat -= c.shortenBy;
        if (c.noBlock) type->Record().pbFormat = nullptr;
        if (c.rotation != kNoRotation) type->SetUINT32(ATTR_ROTATION, c.rotation);
        if (c.aspect[0]) {
            type->SetUINT32(ATTR_ASPECT_NUMERATOR, c.aspect[0]);
            type->SetUINT32(ATTR_ASPECT_DENOMINATOR, c.aspect[1]);
        }
        // The logger is shared by all rows. Without clearing it, a message from an earlier row
        // could satisfy Logged, or a level-1 message from a refused row could fail the next
        // accepted one.
        m_logging.Logger().ClearMessages();
        EXPECT_EQ(m_processer->SetSourceMediaType(type.Get()), c.result);

        // No accepted size is negative, so -7 shows whether GetNativeVideoSize wrote to its
        // outputs.
        SIZE native = {-7, -7}, display = {-7, -7};
        if (c.error) {
            EXPECT_TRUE(Logged(c.error, 1));
            // A refusal is logged twice at level 1: the specific reason first checked above, and
            // this general line with the result code in decimal.
            EXPECT_TRUE(Logged(L"Set media type failed: qr = " + std::to_wstring(c.result), 1));
            // This processer is new and has accepted nothing, so there are no sizes to report. One
            // that accepted a type earlier keeps answering, as LaterTypesKeepWhatTheyDoNotSay
            // shows.
            EXPECT_EQ(m_processer->GetNativeVideoSize(&native, &display), ERR_INVALID_STATE);
            EXPECT_EQ(native.cx, -7);
            EXPECT_EQ(display.cx, -7);
        } else {
            // An accepted type must not leave any level-1 message behind, even when the result is
            // 0.
            for (const auto& message : m_logging.Logger().Messages()) EXPECT_NE(message.level, 1u) << message.text;
            ASSERT_EQ(m_processer->GetNativeVideoSize(&native, &display), 0);
            EXPECT_EQ(native.cx, c.native.cx);
            EXPECT_EQ(native.cy, c.native.cy);
            EXPECT_EQ(display.cx, c.display.cx);
            EXPECT_EQ(display.cy, c.display.cy);
            // In this table a nonzero compression is one of the four spellings of the DXVA mark,
            // so it can stand for "DXVA expected".
            const bool dxva = c.compression != 0;
            const std::wstring mark = IsEqualGUID(c.subtype, MEDIASUBTYPE_NV12) ? L"NV12 and DXVA" : L"P010 and DXVA";
            // Checks both directions: the message must appear for DXVA rows and be absent for the
            // rest. YV12 rows get the P010 text as their mark and expect it to be missing.
            EXPECT_EQ(Logged(mark, 3), dxva);
        }
    }
}

// Pins the whole description, because it mixes raw and derived values. The source size keeps the
// header's negative height, the rotation is given in degrees (3 * 90 = 270), and the display size
// is computed: 1080 * 16 / 9 = 1920, then the sides swap to 1080x1920.
TEST_F(ProcesserMediaType, DescribesTheStreamItAccepts) {
    ComPtr<HostMediaType> type = MediaType(MEDIASUBTYPE_YV12, 1440, -1080);
    type->SetUINT32(ATTR_ROTATION, 3);
    type->SetUINT32(ATTR_ASPECT_NUMERATOR, 16);
    type->SetUINT32(ATTR_ASPECT_DENOMINATOR, 9);
    ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
    const auto messages = m_logging.Logger().Messages();
    // Exactly one message: the description is logged once, and accepting a plain type adds nothing
    // else.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, 3u);
    EXPECT_EQ(messages[0].function, L"OrvaMediaAPI::Impl::DX11VideoFrameProcesser::CreateResource");
    EXPECT_EQ(messages[0].file, L"DX11VideoFrameProcesser");
    EXPECT_EQ(messages[0].text,
              L"Video type:\n\t< format: MEDIASUBTYPE_YV12 {32315659-0000-0010-8000-00AA00389B71}"
              L"\n\t< source size: 1440x-1080\n\t< aspect ratio: 16:9\n\t< rotation: 270"
              L"\n\t< display size: 1080x1920");
}

// The identifier is printed for every kind of input, so a log stays useful when the name is not
// known. An all-zero GUID reads "(None)", and FORMAT_VideoInfo2, a format GUID and no subtype,
// reads "(Unknown)".
TEST(VideoTypeNames, NameEachSubtypeBeforeItsIdentifier) {
    const struct {
        GUID subtype;
        const wchar_t* text;
    } cases[] = {
        {MEDIASUBTYPE_NV12, L"MEDIASUBTYPE_NV12 {3231564E-0000-0010-8000-00AA00389B71}"},
        {MEDIASUBTYPE_YV12, L"MEDIASUBTYPE_YV12 {32315659-0000-0010-8000-00AA00389B71}"},
        {MEDIASUBTYPE_RGB32, L"MEDIASUBTYPE_RGB32 {E436EB7E-524F-11CE-9F53-0020AF0BA770}"},
        {MEDIASUBTYPE_P010, L"MEDIASUBTYPE_P010 {30313050-0000-0010-8000-00AA00389B71}"},
        {GUID{}, L"(None) {00000000-0000-0000-0000-000000000000}"},
        {FORMAT_VideoInfo2, L"(Unknown) {F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}"},
    };
    for (const auto& c : cases) EXPECT_EQ(Impl::VideoTypeReader::SubtypeText(c.subtype), c.text);
}

TEST_F(ProcesserMediaType, WithoutTheVideoDeviceDoubleADxvaTypeKeepsTheConverterFailure) {
    // No video device (refused here, whatever the platform has): the DXVA
    // converter reports it and every later frame is refused with the code.
    RefuseVideoServices();
    // The converter's own code must come through unchanged, not be replaced by a general one. The
    // three log lines below follow it outwards, from the missing interface to the converter to the
    // media type.
    ASSERT_EQ(SetType(MEDIASUBTYPE_NV12, 64, 64, BI_COMPRESSION_DXVA), ERR_CREATE_RESOURCE);
    EXPECT_TRUE(Logged(L"Query ID3D11VideoDevice failed.", 1));
    EXPECT_TRUE(Logged(L"Create frame converter failed: qr = -19542", 1));
    EXPECT_TRUE(Logged(L"Set media type failed: qr = -19542", 1));
    ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(
        HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, 64, 64));
    ComPtr<IImageFrame> image;
    // Cleared so that "Invalid status" can only come from the conversion below.
    m_logging.Logger().ClearMessages();
    EXPECT_EQ(Convert(frame.Get(), &image), ERR_CREATE_RESOURCE);
    EXPECT_FALSE(image);
    EXPECT_TRUE(Logged(L"Invalid status: qr = -19542", 1));
}

// Rotation and aspect ratio outlive the type that set them; the size is replaced. The second type
// carries neither key, so 1280x720 is still shown at 4:3 and turned: 720 * 4 / 3 = 960, and
// 960x720 becomes 720x960.
TEST_F(ProcesserMediaType, LaterTypesKeepWhatTheyDoNotSay) {
    ComPtr<HostMediaType> first = MediaType(MEDIASUBTYPE_YV12, 1920, 1080);
    first->SetUINT32(ATTR_ROTATION, 1);
    first->SetUINT32(ATTR_ASPECT_NUMERATOR, 4);
    first->SetUINT32(ATTR_ASPECT_DENOMINATOR, 3);
    ASSERT_EQ(m_processer->SetSourceMediaType(first.Get()), 0);
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 1280, 720), 0);
    SIZE native = {}, display = {};
    ASSERT_EQ(m_processer->GetNativeVideoSize(&native, &display), 0);
    EXPECT_EQ(native.cx, 1280);
    EXPECT_EQ(native.cy, 720);
    EXPECT_EQ(display.cx, 720);  // still a quarter turn of a 4:3 picture
    EXPECT_EQ(display.cy, 960);

    // A refused type leaves the last accepted sizes readable but the
    // processer failed.
    EXPECT_EQ(SetType(MEDIASUBTYPE_YV12, 0, 720), ERR_INVALID_ARGUMENT);
    // Either output may be null. With both null the call only answers whether sizes are available.
    ASSERT_EQ(m_processer->GetNativeVideoSize(nullptr, nullptr), 0);
    ASSERT_EQ(m_processer->GetNativeVideoSize(&native, nullptr), 0);
    // The refused width of 0 has not overwritten the accepted 1280.
    EXPECT_EQ(native.cx, 1280);
}

// With both outputs null the answer is still ERR_INVALID_STATE, so the state check does not depend
// on having somewhere to write. The four distinct start values reveal a write to any single field.
TEST_F(ProcesserMediaType, SizesWaitForAnAcceptedType) {
    SIZE native = {5, 6}, display = {7, 8};
    EXPECT_EQ(m_processer->GetNativeVideoSize(&native, &display), ERR_INVALID_STATE);
    EXPECT_EQ(m_processer->GetNativeVideoSize(nullptr, nullptr), ERR_INVALID_STATE);
    EXPECT_EQ(native.cx, 5);
    EXPECT_EQ(native.cy, 6);
    EXPECT_EQ(display.cx, 7);
    EXPECT_EQ(display.cy, 8);
}

// Unlike a type with bad contents, a null one does not put the processer into the failed state.
// The 32x16 stream set before must go on converting.
TEST_F(ProcesserMediaType, ANullTypeIsRefusedAndChangesNothing) {
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    m_logging.Logger().ClearMessages();
    EXPECT_EQ(m_processer->SetSourceMediaType(nullptr), ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(Logged(L"No media type", 1));
    ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(
        HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, 32, 16));
    ComPtr<IImageFrame> image;
    EXPECT_EQ(Convert(frame.Get(), &image), 0);
    EXPECT_TRUE(image);
}

// The converter a type needs copies the processer's log prefix. When the
// module cannot get the memory for it, the type is answered with out of
// memory instead of an exception thrown into the host, and taken once
// memory is back.
TEST_F(ProcesserMediaType, TypeWhoseConverterCannotBeMadeAnswersOutOfMemory) {
    // The long prefix makes its copy a large allocation, so the fault below can hit the converter
    // while small allocations go on working.
    const std::wstring prefix(16 * 1024, L'p');
    OrvaTest::HostLogging logging(3, prefix.c_str());
    ComPtr<IVideoFrameProcesser> processer;
    // Made before the fault is in place, and with its own logging, because the fixture's processer
    // does not carry this prefix.
    ASSERT_EQ(OrvaTest::ModuleFactory()->CreateVideoFrameProcesser(m_device.Get(), logging.Attributes(),
                                                                   processer.GetAddressOf()),
              0);
    // A stream of the same kind plays already (a size change mid-stream).
    ASSERT_EQ(processer->SetSourceMediaType(MediaType(MEDIASUBTYPE_YV12, 32, 16).Get()), 0);
    // Built outside the faulted scope, so that SetSourceMediaType is the call that meets the
    // shortage.
    ComPtr<HostMediaType> type = MediaType(MEDIASUBTYPE_YV12, 64, 32);
    {
        // The braces limit the fault's lifetime. Memory must be back before the frame below is
        // created and the type is tried again.
        OrvaTest::AllocationFault fault(OrvaTest::RendererModule(), 8 * 1024);
        ASSERT_TRUE(fault.Applied());
        EXPECT_EQ(processer->SetSourceMediaType(type.Get()), ERR_OUT_OF_MEMORY);
        // Proves that an allocation was really refused, so the expected code can't have come from
        // some other path.
        EXPECT_GT(fault.Refused(), 0u);
    }
    // The decoding thread goes on handing frames over: with no converter
    // made, each is refused with the kept code.
    ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(
        HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, 64, 32));
    ComPtr<IImageFrame> image;
    // The converter of the earlier 32x16 stream is not used as a fallback: after the failed
    // change, frames get the kept code.
    EXPECT_EQ(processer->ConvertToImageFrame(frame.Get(), image.GetAddressOf()), ERR_OUT_OF_MEMORY);
    EXPECT_FALSE(image);
    EXPECT_TRUE(logging.Logger().Contains(L"Invalid status: qr = -19010"));

    // The same type object is offered again. Accepting it must replace the kept failure, so the
    // frame refused above converts below.
    ASSERT_EQ(processer->SetSourceMediaType(type.Get()), 0);
    SIZE native = {};
    EXPECT_EQ(processer->GetNativeVideoSize(&native, nullptr), 0);
    EXPECT_EQ(native.cx, 64);
    EXPECT_EQ(native.cy, 32);
    EXPECT_EQ(processer->ConvertToImageFrame(frame.Get(), image.GetAddressOf()), 0);
    EXPECT_TRUE(image);
}

// --- broken promises of the host ------------------------------------------------------

using ProcesserMediaTypeDeathTest = ProcesserMediaType;

// EXPECT_DEATH runs the call in a child process, so the processer in the parent is untouched and
// callers can pass the same one for case after case. The pattern is matched against what the child
// writes to stderr.
void SetAndExpectFatal(OrvaMediaAPI::IVideoFrameProcesser* processer, HostMediaType* type) {
    EXPECT_DEATH(processer->SetSourceMediaType(type), "OnFatalError: DX11VideoFrameProcesser");
}

// These types end the process instead of returning a code. NV12 and P010 are accepted in the table
// above only with a DXVA mark, so here they come with compression 0. The DeathTest suffix makes
// GoogleTest run this suite ahead of the ordinary ones.
TEST_F(ProcesserMediaTypeDeathTest, UnsupportedSubtypesAreFatal) {
    const GUID subtypes[] = {MEDIASUBTYPE_NV12, MEDIASUBTYPE_P010, MEDIASUBTYPE_RGB32, GUID{}};
    for (const GUID& subtype : subtypes) {
        ComPtr<HostMediaType> type = MediaType(subtype, 64, 64, 0);
        SetAndExpectFatal(m_processer.Get(), type.Get());
    }
    // A DXVA mark on YV12 does not make it a decoder-texture stream, nor
    // another four-character code NV12 one.
    ComPtr<HostMediaType> marked = MediaType(MEDIASUBTYPE_NV12, 64, 64, 0x32315659);
    SetAndExpectFatal(m_processer.Get(), marked.Get());
}

// Leaving out both aspect keys is fine, but once one is present both must be there and nonzero,
// since the display width is multiplied by one and divided by the other. The last two cases store
// a key with the wrong value type, which is fatal even where the value itself looks sensible.
TEST_F(ProcesserMediaTypeDeathTest, InconsistentAttributesAreFatal) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*set)(HostMediaType* type);
    } cases[] = {
        {"numerator without denominator", [](HostMediaType* t) { t->SetUINT32(ATTR_ASPECT_NUMERATOR, 16); }},
        {"numerator 0",
         [](HostMediaType* t) {
             t->SetUINT32(ATTR_ASPECT_NUMERATOR, 0);
             t->SetUINT32(ATTR_ASPECT_DENOMINATOR, 9);
         }},
        {"denominator 0",
         [](HostMediaType* t) {
             t->SetUINT32(ATTR_ASPECT_NUMERATOR, 16);
             t->SetUINT32(ATTR_ASPECT_DENOMINATOR, 0);
         }},
        {"64-bit rotation", [](HostMediaType* t) { t->SetUINT64(ATTR_ROTATION, 1); }},
        {"text flip", [](HostMediaType* t) { t->SetString(ATTR_FLIP, L"1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new type for each case, so that attributes set by one case can't hide or cause the
        // failure of the next.
        ComPtr<HostMediaType> type = MediaType(MEDIASUBTYPE_YV12, 64, 64);
        c.set(type.Get());
        SetAndExpectFatal(m_processer.Get(), type.Get());
    }
}

// Having no type at all differs from having a failed one. After a failure the kept code is
// returned for each frame, while here no status has been recorded and the call ends in the image
// factory's fatal error.
TEST_F(ProcesserMediaTypeDeathTest, ConvertingBeforeAnyTypeIsFatal) {
    ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(
        HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, 16, 16));
    // A raw pointer is enough: the call is expected to end the child process, so no image comes
    // back that would need releasing.
    IImageFrame* image = nullptr;
    EXPECT_DEATH(m_processer->ConvertToImageFrame(frame.Get(), &image), "OnFatalError: DX11ImageFactory");
}

}  // namespace
