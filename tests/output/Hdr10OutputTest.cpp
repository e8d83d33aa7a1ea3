// HDR10 output: the request and metadata messages, the switch on Wine's real
// swap chain (which lacks IDXGISwapChain4) and through a stand-in that has it.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/ComSlots.h"
#include "OrvaResultCodes.h"
#include "frame/LoggerHolder.h"
#include "output/DX11CanvasChain.h"
#include "tests/output/CanvasChainFixture.h"
#include "tests/output/SwapChain4Answer.h"
#include "tests/support/RefusedCall.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaTest::SwapChainCall;

namespace {

// The chain logs this after the message that names the cause, so its count tells how many switch
// attempts failed. It is compared as a whole string and must match the logged text letter for
// letter.
constexpr const wchar_t* kSwitchFailed = L"InternalEableHdr10Output failed.";

// Only the two luminances and the two flags vary between tests. The fixed numbers reappear in the
// expected log texts and in the kDxgiRecord tables, so a change here has to be made in those
// places too.
Hdr10MetaData Record(uint32_t maxLuminance, uint32_t minLuminance, uint8_t valid = 1, uint8_t secondFlag = 0) {
    Hdr10MetaData r = {};
    r.valid = valid;
    r.secondFlag = secondFlag;
    r.redX = 34000;
    r.redY = 16000;
    r.greenX = 13250;
    r.greenY = 34500;
    r.blueX = 7500;
    r.blueY = 3000;
    r.whitePointX = 15635;
    r.whitePointY = 16450;
    r.maxMasteringLuminance = maxLuminance;
    r.minMasteringLuminance = minLuminance;
    r.maxCLL = 1100;
    r.maxFALL = 400;
    return r;
}

// DXGI_HDR_METADATA_HDR10 as the swap chain must receive Record(1000, 50) and
// Record(4000, 5), little-endian: the primaries and white point (x, y as
// UINT16), the two mastering luminances (UINT), MaxCLL and MaxFALL (UINT16).
const std::vector<uint8_t> kDxgiRecord1000 = {
    0xD0, 0x84, 0x80, 0x3E, 0xC2, 0x33, 0xC4, 0x86, 0x4C, 0x1D, 0xB8, 0x0B, 0x13, 0x3D, 0x42, 0x40,
    0xE8, 0x03, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x4C, 0x04, 0x90, 0x01};
const std::vector<uint8_t> kDxgiRecord4000 = {
    0xD0, 0x84, 0x80, 0x3E, 0xC2, 0x33, 0xC4, 0x86, 0x4C, 0x1D, 0xB8, 0x0B, 0x13, 0x3D, 0x42, 0x40,
    0xA0, 0x0F, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x4C, 0x04, 0x90, 0x01};

// Drives a chain through HDR10 switches and compares the swap chain calls recorded in m_script. A
// request takes effect in the next BeginPresent, so the tests set up the request and the script
// first, then call Frame(), then read the calls and the log.
class Hdr10Output : public OrvaTest::CanvasChainFixture {
protected:
    // The stand-in answers IDXGISwapChain4 for the length of the test.
    void Answer() {
        ASSERT_NE(Sample(), nullptr);
        m_answer = std::make_unique<OrvaTest::SwapChain4Answer>(Sample(), &m_script);
    }
    void TearDown() override {
        m_chain = nullptr;
        m_answer.reset();
        CanvasChainFixture::TearDown();
    }
    // A new chain (and swap chain) on the same window and device.
    void Recreate() {
        // The old chain is released before the new one is created, so the two do not share the
        // window. The new chain starts with no HDR10 request and no stored metadata.
        m_chain = nullptr;
        ASSERT_EQ(DX11CanvasChain::CreateInstance(m_device.Get(), LoggerHolder::FromAttributes(m_logging.Attributes()),
                                                  m_chain.GetAddressOf()),
                  0);
    }
    // Presents one frame; gives the back buffer's format.
    DXGI_FORMAT Frame(SIZE* size = nullptr) {
        // Starts at a value that is not success, so a Begin that leaves the result unset fails the
        // check below.
        int32_t result = -1;
        ComPtr<ICanvas> canvas = Begin(&result);
        EXPECT_EQ(result, 0);
        // No test expects this format, so the caller's comparison fails as well; *size stays as
        // the caller set it.
        if (!canvas) return DXGI_FORMAT_UNKNOWN;
        // The texture's own description is the reference; the format and size that the canvas
        // reports must agree with it.
        const D3D11_TEXTURE2D_DESC desc = TargetDesc(canvas.Get());
        EXPECT_EQ(Dx11(canvas.Get())->Format(), desc.Format);
        EXPECT_EQ(canvas->GetSize().cx, LONG(desc.Width));
        EXPECT_EQ(canvas->GetSize().cy, LONG(desc.Height));
        if (size) *size = SIZE{LONG(desc.Width), LONG(desc.Height)};
        // The canvas is a local, so its reference to the back buffer ends with this function. A
        // reference kept longer would block the next switch or resize, as the held canvas test
        // shows.
        EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
        return desc.Format;
    }
    // Checks one complete switch in its fixed order: resize to the new format, check the colour
    // space, set it, clear the old metadata, then send the HDR10 record if one is expected. With
    // null metaData the count must be exactly 4, so an unexpected HDR10 record fails too. The
    // separate resize that fits the buffers to the window is not counted here, even when the same
    // frame does one.
    static void ExpectSwitch(const std::vector<SwapChainCall>& calls, UINT format, UINT colourSpace,
                             const std::vector<uint8_t>* metaData) {
        // Has to be fatal, because the indexed reads below rely on this count.
        ASSERT_EQ(calls.size(), metaData ? 5u : 4u);
        EXPECT_EQ(calls[0].kind, SwapChainCall::ResizeBuffers);
        EXPECT_EQ(calls[0].value, format);
        EXPECT_EQ(calls[0].size, 3u);  // the buffer count kept
        EXPECT_EQ(calls[0].flags, 0u);
        EXPECT_EQ(calls[1].kind, SwapChainCall::CheckColorSpace);
        EXPECT_EQ(calls[1].value, colourSpace);
        EXPECT_EQ(calls[2].kind, SwapChainCall::SetColorSpace);
        EXPECT_EQ(calls[2].value, colourSpace);
        EXPECT_EQ(calls[3].kind, SwapChainCall::SetMetaData);
        EXPECT_EQ(calls[3].value, UINT(DXGI_HDR_METADATA_TYPE_NONE));
        // The size field depends on the kind of call: the buffer count for ResizeBuffers, the
        // length in bytes for SetMetaData.
        EXPECT_EQ(calls[3].size, 0u);
        EXPECT_TRUE(calls[3].bytes.empty());
        if (metaData) {
            EXPECT_EQ(calls[4].kind, SwapChainCall::SetMetaData);
            EXPECT_EQ(calls[4].value, UINT(DXGI_HDR_METADATA_TYPE_HDR10));
            // 16 bytes for the four x, y pairs, 8 for the two luminances and 4 for MaxCLL and
            // MaxFALL make 28.
            EXPECT_EQ(calls[4].size, 28u);
            EXPECT_EQ(calls[4].bytes, *metaData);
        }
    }

    OrvaTest::SwapChainScript m_script;
    std::unique_ptr<OrvaTest::SwapChain4Answer> m_answer;
};

// No frame is presented here, so this covers the requests alone. The six calls give eight
// messages: one each, except the second record, which gives three (override, invalid, text).
TEST_F(Hdr10Output, RequestsAndMetadataAreLoggedInOrder) {
    EXPECT_EQ(m_chain->EnableHdr10Output(false), 0);
    EXPECT_EQ(m_chain->EnableHdr10Output(true), 0);
    EXPECT_EQ(m_chain->EnableHdr10Output(true), 0);
    const Hdr10MetaData first = Record(1000, 50, 1, 0);
    EXPECT_EQ(m_chain->SetHdr10Metadata(&first), 0);
    // A record with valid 0 is still accepted with 0 and replaces the valid one, which is why the
    // later disable request warns that no metadata is set.
    const Hdr10MetaData second = Record(4000, 5, 0, 1);
    EXPECT_EQ(m_chain->SetHdr10Metadata(&second), 0);
    EXPECT_EQ(m_chain->EnableHdr10Output(false), 0);

    // The log puts the minimum luminance first, the reverse of Record's parameters: Record(1000,
    // 50) reads "50, 1000".
    const std::wstring firstText =
        L"Update HDR10 metadata.\nRedPrimary: 34000, 16000\nGreenPrimary: 13250, 34500\nBluePrimary: 7500, 3000\n"
        L"WhitePoint: 15635, 16450\nMasteringLuminance: 50, 1000\nMCL: 1100, MFALL: 400\nFlag: 1, 0";
    const std::wstring secondText =
        L"Update HDR10 metadata.\nRedPrimary: 34000, 16000\nGreenPrimary: 13250, 34500\nBluePrimary: 7500, 3000\n"
        L"WhitePoint: 15635, 16450\nMasteringLuminance: 5, 4000\nMCL: 1100, MFALL: 400\nFlag: 0, 1";
    const std::vector<std::pair<uint32_t, std::wstring>> expected = {
        {3, L"Hdr10 output is already disabled or scheduled!"},
        {2, L"No HDR10 metadata set."},
        {3, L"Hdr10 output is already enabled or scheduled!"},
        {3, firstText},
        {2, L"Override HDR10 metadata."},
        {2, L"Invalid metadata."},
        {3, secondText},
        {2, L"No HDR10 metadata set."},  // the invalid record counts as none
    };
    const auto messages = m_logging.Logger().Messages();
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[i].level, expected[i].first) << i;
        EXPECT_EQ(messages[i].text, expected[i].second) << i;
        EXPECT_EQ(messages[i].file, L"DX11CanvasChain");
    }
    // Message 0 comes from an enable request and message 3 from a metadata call, so one of each
    // checks the logged function name.
    EXPECT_EQ(messages[0].function, L"OrvaMediaAPI::Impl::DX11CanvasChain::EnableHdr10Output");
    EXPECT_EQ(messages[3].function, L"OrvaMediaAPI::Impl::DX11CanvasChain::SetHdr10Metadata");
}

// Null is not the same as a record with valid 0: null returns an error and leaves the stored
// record alone, while an invalid record takes its place.
TEST_F(Hdr10Output, NullRecordIsRefusedAndKeepsTheStoredOne) {
    const Hdr10MetaData record = Record(1000, 50);
    ASSERT_EQ(m_chain->SetHdr10Metadata(&record), 0);
    m_logging.Logger().ClearMessages();
    EXPECT_EQ(m_chain->SetHdr10Metadata(nullptr), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"Invalid metadata."});
    // Still valid: no warning about missing metadata.
    m_logging.Logger().ClearMessages();
    EXPECT_EQ(m_chain->EnableHdr10Output(true), 0);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(Hdr10Output, RealSwapChainStopsAtTheQueryAndStaysEightBit) {
    ComPtr<IDXGISwapChain4> probe;
    ASSERT_NE(Sample(), nullptr);
    // The expected messages only arise where the query fails, so a platform that offers the
    // interface skips the test.
    if (SUCCEEDED(Sample()->QueryInterface(__uuidof(IDXGISwapChain4), reinterpret_cast<void**>(probe.GetAddressOf()))))
        GTEST_SKIP() << "this system's swap chains offer IDXGISwapChain4";

    m_chain->EnableHdr10Output(true);
    m_logging.Logger().ClearMessages();
    EXPECT_EQ(Frame(), DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"Query IDXGISwapChain4 failed.", kSwitchFailed}));
    EXPECT_EQ(LevelOf(L"Query IDXGISwapChain4 failed."), 1u);
    EXPECT_EQ(LevelOf(kSwitchFailed), 1u);
    // Not tried again for the same request.
    EXPECT_EQ(Frame(), DXGI_FORMAT_R8G8B8A8_UNORM);
    // The log was not cleared between the two frames, so a second attempt would have made this 2.
    EXPECT_EQ(Count(kSwitchFailed), 1u);
}

// Goes from SDR to HDR10, back, and to HDR10 again on one chain, to show which size, format and
// metadata each switch uses.
TEST_F(Hdr10Output, SwitchesToHdr10AndBackThroughSwapChain4) {
    Answer();
    const Hdr10MetaData record = Record(1000, 50);
    m_chain->SetHdr10Metadata(&record);
    m_chain->EnableHdr10Output(true);
    m_logging.Logger().ClearMessages();

    // Switched at the screen size the buffers were made with, then fitted to
    // the window in the new format.
    SIZE size = {};
    EXPECT_EQ(Frame(&size), DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(size.cx, kWidth);
    EXPECT_EQ(size.cy, kHeight);
    std::vector<uint8_t> expected = kDxgiRecord1000;
    auto calls = m_script.Calls();
    ExpectSwitch(calls, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, &expected);
    EXPECT_EQ(calls[0].width, UINT(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(calls[0].height, UINT(GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_TRUE(Texts().empty());

    // Canvases made apart from the back buffer follow the chain's current format too, here 10 bits
    // while HDR10 is on.
    ComPtr<ICanvas> offScreen;
    ASSERT_EQ(m_chain->CreateCanvas(640, 480, 7, offScreen.GetAddressOf()), 0);
    EXPECT_EQ(TargetDesc(offScreen.Get()).Format, DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(Dx11(offScreen.Get())->Format(), DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(offScreen->GetTag(), 7u);
    EXPECT_EQ(offScreen->GetSize().cx, 640);

    // Nothing more while the mode holds, not even for new metadata.
    m_script.ClearCalls();
    const Hdr10MetaData brighter = Record(4000, 5);
    // This only stores the record. It is sent with the next switch to HDR10, which is checked at
    // the end of this test.
    m_chain->SetHdr10Metadata(&brighter);
    EXPECT_EQ(Frame(), DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_TRUE(m_script.Calls().empty());

    m_chain->EnableHdr10Output(false);
    EXPECT_EQ(Frame(), DXGI_FORMAT_R8G8B8A8_UNORM);
    calls = m_script.Calls();
    ExpectSwitch(calls, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, nullptr);
    // The first frame has already fitted the buffers to the window, so this switch starts from the
    // window's width and not from the screen's.
    EXPECT_EQ(calls[0].width, UINT(kWidth));

    // On again with a resize in the same frame: switch first, then the resize
    // keeps the new format; the newer metadata goes out now.
    m_script.ClearCalls();
    m_chain->EnableHdr10Output(true);
    m_window.SetClientSize(800, 600);
    EXPECT_EQ(Frame(&size), DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(size.cx, 800);
    EXPECT_EQ(size.cy, 600);
    expected = kDxgiRecord4000;
    calls = m_script.Calls();
    ExpectSwitch(calls, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, &expected);
    // The recorded switch still has the old size, although the window is already 800 by 600; the
    // new size shows only in the finished frame.
    EXPECT_EQ(calls[0].width, UINT(kWidth));
    EXPECT_EQ(calls[0].height, UINT(kHeight));
}

// Both ways of having no valid record must give the same four calls, with the metadata cleared and
// no HDR10 record after it.
TEST_F(Hdr10Output, WithoutValidMetadataOnlyTheEmptyRecordIsSent) {
    Answer();
    for (bool storeInvalid : {false, true}) {
        SCOPED_TRACE(storeInvalid ? "invalid record stored" : "nothing stored");
        Recreate();
        if (storeInvalid) {
            const Hdr10MetaData invalid = Record(1000, 50, 0);
            m_chain->SetHdr10Metadata(&invalid);
        }
        m_chain->EnableHdr10Output(true);
        // Drops the calls recorded in the previous round, which would otherwise upset the exact
        // count.
        m_script.ClearCalls();
        EXPECT_EQ(Frame(), DXGI_FORMAT_R10G10B10A2_UNORM);
        ExpectSwitch(m_script.Calls(), DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
                     nullptr);
    }
}

// Each row makes one step of the switch fail and states what the frame, the log, the next frame
// and a repeated request then show. The rows refused at the check or the colour space expect an
// 8-bit frame, although a complete switch resizes the buffers before those steps. Failing to clear
// the metadata leaves the frame in 10 bits yet still counts as a failed switch; failing to send
// the HDR10 record does not.
TEST_F(Hdr10Output, FailedSwitchesGoOnInTheCurrentFormatAndRetry) {
    struct Case {
        const char* name;
        HRESULT OrvaTest::SwapChainScript::*knob;  // null: the colour space is not presentable
        const wchar_t* message;
        uint32_t level;
        bool switchFails;
        bool retried;        // by the next frame; a refusal of the colour space is not
        DXGI_FORMAT format;  // of the frame
    } cases[] = {
        {"resize", &OrvaTest::SwapChainScript::resizeResult, L"ResizeBuffers failed.", 1, true, true,
         DXGI_FORMAT_R8G8B8A8_UNORM},
        {"check", &OrvaTest::SwapChainScript::checkResult, L"CheckColorSpaceSupport failed.", 1, true, false,
         DXGI_FORMAT_R8G8B8A8_UNORM},
        {"not presentable", nullptr, L"This colorspace is not support for present.", 1, true, false,
         DXGI_FORMAT_R8G8B8A8_UNORM},
        {"colour space", &OrvaTest::SwapChainScript::setColorSpaceResult, L"SetColorSpace failed or not support.", 1,
         true, false, DXGI_FORMAT_R8G8B8A8_UNORM},
        {"clearing metadata", &OrvaTest::SwapChainScript::clearMetaDataResult,
         L"SetColorSpace failed or not support, but continue.", 2, true, true, DXGI_FORMAT_R10G10B10A2_UNORM},
        {"HDR10 metadata", &OrvaTest::SwapChainScript::hdr10MetaDataResult, L"SetHDRMetaData failed.", 2, false, false,
         DXGI_FORMAT_R10G10B10A2_UNORM},
    };
    Answer();
    const Hdr10MetaData record = Record(1000, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new chain and a reset script keep one row's request, failure and recorded calls out of
        // the next row.
        Recreate();
        m_script.Reset();
        if (c.knob)
            m_script.*(c.knob) = DXGI_ERROR_UNSUPPORTED;
        else
            m_script.hdr10Presentable = false;
        m_chain->SetHdr10Metadata(&record);
        m_chain->EnableHdr10Output(true);
        m_logging.Logger().ClearMessages();

        EXPECT_EQ(Frame(), c.format);
        std::vector<std::wstring> expected{c.message};
        if (c.switchFails) expected.push_back(kSwitchFailed);
        EXPECT_EQ(Texts(), expected);
        EXPECT_EQ(LevelOf(c.message), c.level);
        if (c.knob == &OrvaTest::SwapChainScript::clearMetaDataResult) {
            EXPECT_EQ(m_script.Calls().back().value, UINT(DXGI_HDR_METADATA_TYPE_NONE));  // HDR10 record not sent
        }

        // A switch that failed for a passing reason is tried again by the
        // next frame; a refused or a done one is not.
        m_script.ClearCalls();
        EXPECT_EQ(Frame(), c.format);
        // The failure is still set and the log was not cleared, so a retry repeats the message: 2
        // for the resize row, 1 for the check row.
        EXPECT_EQ(Count(c.message), c.retried ? 2u : 1u);
        EXPECT_EQ(m_script.Calls().empty(), !c.retried);
        // Repeating the request reports ERR_FAILED only where the switch was refused for good. For
        // the resize row, which is still being retried, it gives 0, as it does for the row whose
        // switch went through.
        EXPECT_EQ(m_chain->EnableHdr10Output(true), c.switchFails && !c.retried ? ERR_FAILED : 0);
    }
}

// A canvas the host still holds keeps the swap chain from re-creating its
// buffers, for the switch and for the window's new size alike: each frame
// goes on in the buffer as it is (format and size), until the canvas is let go.
TEST_F(Hdr10Output, HeldCanvasDefersTheSwitchAndTheResizeToTheFirstFrameWithoutIt) {
    Answer();
    ComPtr<ICanvas> held = Begin();
    ASSERT_TRUE(held);
    // Ending the present does not release the buffer, because held still refers to it.
    ASSERT_EQ(m_chain->EndPresent(held.Get()), 0);
    m_chain->EnableHdr10Output(true);
    m_window.SetClientSize(640, 360);
    m_logging.Logger().ClearMessages();
    // DXGI refuses to resize buffers that are still referenced; the refusal
    // is made here so that the outcome does not hang on the platform's own.
    const int refused = OrvaTest::RefuseCalls(Sample(), OrvaTest::Slots::Dxgi::kSwapChainResizeBuffers,
                                              &OrvaTest::RefusingResizeBuffers, DXGI_ERROR_INVALID_CALL, [&] {
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            SIZE size = {};
            EXPECT_EQ(Frame(&size), DXGI_FORMAT_R8G8B8A8_UNORM);
            EXPECT_EQ(size.cx, kWidth);
            EXPECT_EQ(size.cy, kHeight);
        }
    });
    // Only a lower bound; the exact number of failures is taken from the log below.
    EXPECT_GE(refused, 2);
    EXPECT_EQ(Count(L"ResizeBuffers failed."), 2u);
    EXPECT_EQ(Count(kSwitchFailed), 2u);
    size_t resizes = 0;
    // rfind with position 0 tests for a prefix, so the error code after it may vary. This is the
    // window resize's message; the switch logs its own, "ResizeBuffers failed.", and both fail
    // once in each of the two frames.
    for (const std::wstring& text : Texts()) resizes += text.rfind(L"IDXGISwapChain::ResizeBuffers failed: hr = 0x", 0) == 0;
    EXPECT_EQ(resizes, 2u);

    // With the last reference gone, a single frame carries out both the pending switch and the
    // pending resize.
    held = nullptr;
    m_logging.Logger().ClearMessages();
    SIZE size = {};
    EXPECT_EQ(Frame(&size), DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 360);
    EXPECT_EQ(Count(kSwitchFailed), 0u);
}

// GetBuffer (slot 9) of every swap chain fails at its n-th call.
int g_getBufferCalls = 0;
// Counted from 1, since the counter is raised before the comparison. These are globals because a
// function placed in a vtable cannot carry state of its own.
int g_getBufferFailsAt = 0;
using GetBufferFunction = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);
GetBufferFunction g_getBufferOriginal = nullptr;
// Only the n-th call fails, with the output set to null; the calls before and after it go to the
// original function.
HRESULT STDMETHODCALLTYPE FailingGetBuffer(IDXGISwapChain* swapChain, UINT index, REFIID iid, void** surface) {
    if (++g_getBufferCalls == g_getBufferFailsAt) {
        *surface = nullptr;
        // This is 0x887A0001, the code that the expected messages below contain.
        return DXGI_ERROR_INVALID_CALL;
    }
    return g_getBufferOriginal(swapChain, index, iid, surface);
}

// A frame may fetch its back buffer more than once, and failsAt picks which fetch breaks: 1 is the
// first, 2 the one that follows a switch, a failed switch or a resize. Whichever it is, the frame
// must fail without a canvas and the next frame must recover.
TEST_F(Hdr10Output, BackBufferThatCannotBeFetchedFailsTheFrame) {
    struct Case {
        const char* name;
        bool hdr10;
        bool switchFails;
        int failsAt;
        std::vector<std::wstring> messages;
        DXGI_FORMAT next;  // the following frame's format, all calls working
    } cases[] = {
        {"first fetch", false, false, 1, {L"IDXGISwapChain1::GetBackBuffer failed: hr = 0x887A0001\r\n"},
         DXGI_FORMAT_R8G8B8A8_UNORM},
        {"after a switch", true, false, 2, {L"Get buffer failed."}, DXGI_FORMAT_R10G10B10A2_UNORM},
        // A new chain's buffers are screen-sized: the first frame resizes them.
        {"after the resize", false, false, 2, {L"IDXGISwapChain1::GetBackBuffer failed: hr = 0x887A0001\r\n"},
         DXGI_FORMAT_R8G8B8A8_UNORM},
        {"after a failed switch", true, true, 2, {L"ResizeBuffers failed.", kSwitchFailed, L"Get buffer failed."},
         DXGI_FORMAT_R10G10B10A2_UNORM},  // retried, and now it works
    };
    Answer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recreate();
        m_script.Reset();
        if (c.switchFails) m_script.resizeResult = DXGI_ERROR_UNSUPPORTED;
        m_chain->EnableHdr10Output(c.hdr10);
        m_logging.Logger().ClearMessages();
        {
            OrvaTest::VtablePatch patch(Sample(), OrvaTest::Slots::Dxgi::kSwapChainGetBuffer, reinterpret_cast<void*>(&FailingGetBuffer));
            // Has to be set before the chain presents, because the replacement passes its other
            // calls on through this pointer.
            g_getBufferOriginal = patch.OriginalAs<GetBufferFunction>();
            g_getBufferCalls = 0;
            g_getBufferFailsAt = c.failsAt;
            // Starts as success here, since failure is the expected outcome and must be written by
            // the call.
            int32_t result = 0;
            ComPtr<ICanvas> canvas = Begin(&result);
            EXPECT_EQ(result, ERR_FAILED);
            EXPECT_FALSE(canvas);
            // Equal counts show that the failing fetch was reached and that the frame made no
            // further one after it.
            EXPECT_EQ(g_getBufferCalls, c.failsAt);
        }
        EXPECT_EQ(Texts(), c.messages);
        for (const std::wstring& text : c.messages) EXPECT_EQ(LevelOf(text), 1u) << text;
        // Lifts the scripted resize failure. The last row's switch can then succeed on its retry,
        // so its next frame is in 10 bits.
        m_script.Reset();
        EXPECT_EQ(Frame(), c.next);
    }
}

// The request is made once, before the loss, and not repeated, so the 10-bit frame after the reset
// comes from the request the chain kept.
TEST_F(Hdr10Output, ResetSwapChainStartsInSdrAndTheRequestIsAppliedAgain) {
    Answer();
    m_chain->EnableHdr10Output(true);
    EXPECT_EQ(Frame(), DXGI_FORMAT_R10G10B10A2_UNORM);
    m_answer.reset();  // its sample swap chain belongs to the old device
    DeviceLostAndReset();
    Answer();
    m_script.ClearCalls();
    EXPECT_EQ(Frame(), DXGI_FORMAT_R10G10B10A2_UNORM);
    ASSERT_FALSE(m_script.Calls().empty());
    // A recorded resize to the 10-bit format shows that the switch was carried out again on the
    // new swap chain.
    EXPECT_EQ(m_script.Calls()[0].kind, SwapChainCall::ResizeBuffers);
    EXPECT_EQ(m_script.Calls()[0].value, UINT(DXGI_FORMAT_R10G10B10A2_UNORM));
}

}  // namespace
