// Decoding and HDR probing: the platform's own outcome, and through stand-ins
// the branches it does not reach.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <d3d11.h>
#include <dxgi.h>

#include "ICardType.h"
#include "IVideoDevice.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "host/objects/HostWindow.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/device/PlatformDoubles.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaTest::CountOf;
using OrvaTest::FakeOutput;
using OrvaTest::VideoDeviceDouble;
using OrvaTest::FormatSupport;
using OrvaTest::HostLogging;
using OrvaTest::LevelOf;
using OrvaTest::PlatformDoubles;
using Texts = std::vector<std::wstring>;

namespace {

const GUID kH264A = {0x1B81BE68, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};
const GUID kH264B = {0x1B81BE69, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};
const GUID kH264C = {0xD5F04FF9, 0x3418, 0x45D8, {0x95, 0x61, 0x32, 0xA7, 0x6A, 0xAE, 0x2D, 0xDD}};
const GUID kH264D = {0x604F8E68, 0x4951, 0x4C54, {0x88, 0xFE, 0xAB, 0xD2, 0x5C, 0x15, 0xB3, 0xD6}};
const GUID kH264E = {0x4245F676, 0x2BBC, 0x4166, {0xA0, 0xBB, 0x54, 0xE7, 0xB8, 0x49, 0xC3, 0x80}};
const GUID kHevcMain = {0x5B11D51B, 0x2F4C, 0x4452, {0xBC, 0xC3, 0x09, 0xF2, 0xA1, 0x16, 0x0C, 0xC0}};
const GUID kHevcMain10 = {0x107AF0E0, 0xEF1A, 0x4D19, {0xAB, 0xA8, 0x67, 0xA1, 0x63, 0x07, 0x3D, 0x13}};
const GUID kVp9 = {0x463707F8, 0xA1D0, 0x4585, {0x87, 0x6D, 0x83, 0xAA, 0x6D, 0x60, 0xB8, 0x9E}};
const GUID kVp9Ten = {0xA4C749EF, 0x6ECF, 0x48AA, {0x84, 0x48, 0x50, 0xA7, 0xA1, 0x16, 0x5F, 0xF7}};
const GUID kVp8 = {0x90B899EA, 0x3A62, 0x4705, {0x88, 0xB3, 0x8D, 0xF0, 0x4B, 0x27, 0x44, 0xE7}};

// Both format queries succeed with full support, so in tests using this value the formats are not
// what withholds the HDR bit. The order is result then support bits, first for R10G10B10A2, then
// for P010.
const FormatSupport kFullFormats = {S_OK, OrvaTest::kFullRgb10a2Support, S_OK, OrvaTest::kFullP010Support};

// The decoding probe's own lines, in order.
Texts DecodingLines(const HostLogging& logging) {
    Texts lines;
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // two failure texts do not begin with that prefix and are compared whole.
    for (const auto& text : logging.Logger().Texts())
        if (text.rfind(L"Support ", 0) == 0 || text == L"GetVideoDecoderProfile failed!" ||
            text == L"QueryInterface ID3D11VideoDevice failed!")
            lines.push_back(text);
    return lines;
}

// The elapsed time differs from run to run, so the line is checked by its shape. For
// "CheckHdrCapabilities spent 0.42ms" the part handed to wcstod is "0.42".
bool IsFloatMs(const std::wstring& text) {
    const std::wstring head = L"CheckHdrCapabilities spent ";
    // Three more characters than the head means at least one for the number besides "ms". This
    // also keeps the length subtraction below from wrapping around.
    if (text.rfind(head, 0) != 0 || text.size() < head.size() + 3 || text.substr(text.size() - 2) != L"ms") return false;
    const std::wstring number = text.substr(head.size(), text.size() - head.size() - 2);
    wchar_t* end = nullptr;
    const double value = wcstod(number.c_str(), &end);
    // wcstod stops at the first character it cannot use, so the end pointer must have reached the
    // end of the string: "0.4x" stops at the x and is rejected. NaN is rejected too, because
    // comparing it with 0.0 gives false.
    return end == number.c_str() + number.size() && value >= 0.0;
}

// What the platform itself offers, asked directly of a device of its own.
struct PlatformFacts {
    // The defaults stand for a platform that gave no answer, and they are returned unchanged when
    // no device can be created.
    bool videoDevice = false;
    bool rgb10a2Known = false;  // CheckFormatSupport answered
    UINT rgb10a2 = 0;
    UINT vendor = 0;
};

// Runs without any doubles in place and without the class under test, so its answers can serve as
// an independent expectation. A failing step is not reported; it leaves its field at the default.
PlatformFacts AskThePlatform() {
    PlatformFacts facts;
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_1;
    ComPtr<ID3D11Device> d3d;
    // The result code is dropped because a null d3d already tells of the failure. Feature level
    // 11.1 is the single level asked for, so a platform without it counts as having no device.
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, d3d.GetAddressOf(),
                      nullptr, nullptr);
    if (!d3d) return facts;
    ComPtr<ID3D11VideoDevice> video;
    facts.videoDevice = SUCCEEDED(d3d.As(&video));
    facts.rgb10a2Known = SUCCEEDED(d3d->CheckFormatSupport(DXGI_FORMAT_R10G10B10A2_UNORM, &facts.rgb10a2));
    ComPtr<IDXGIDevice> dxgi;
    ComPtr<IDXGIAdapter> adapter;
    DXGI_ADAPTER_DESC desc = {};
    // The adapter is reached from the device itself, so the vendor is that of the adapter Direct3D
    // picked. If one of the three calls fails, vendor stays 0 and is not mistaken for Intel.
    if (SUCCEEDED(d3d.As(&dxgi)) && SUCCEEDED(dxgi->GetAdapter(adapter.GetAddressOf())) &&
        SUCCEEDED(adapter->GetDesc(&desc)))
        facts.vendor = desc.VendorId;
    return facts;
}

// The probe on the platform as it is: the branch taken is the one the
// platform's own answers call for.
TEST(CapabilityProbe, WineDeviceHasNoDecoderAndShaderOnlyHdr) {
    // The doubles are left out here, so the expectations below have to branch on what this machine
    // answers.
    const PlatformFacts facts = AskThePlatform();
    HostLogging logging;
    int32_t result = -1;
    auto device = OrvaTest::CreateVideoDevice(logging, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(device->GetHdrCaps() & HDR_CAPS_SHADER, HDR_CAPS_SHADER);
    // With a video device the decoders found depend on the machine, so the bits are only checked
    // to lie within the known range. Without one the value is exactly 0 and the refusal is logged
    // at level 3.
    if (facts.videoDevice) {
        EXPECT_EQ(device->GetDecodingCaps() & ~0x1Fu, 0u) << "only the five known bits";
        EXPECT_FALSE(logging.Logger().Contains(L"QueryInterface ID3D11VideoDevice failed!"));
    } else {
        EXPECT_EQ(device->GetDecodingCaps(), 0u);
        EXPECT_EQ(LevelOf(logging, L"QueryInterface ID3D11VideoDevice failed!"), 3u);
    }
    constexpr UINT kHdrUse = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET |
                             D3D11_FORMAT_SUPPORT_BLENDABLE | D3D11_FORMAT_SUPPORT_DISPLAY;
    // All four uses must be present at once, hence the comparison with the whole mask rather than
    // with zero. A query that failed is not counted as a shortfall, since it leads to a different
    // message.
    const bool rgb10a2Short = facts.rgb10a2Known && (facts.rgb10a2 & kHdrUse) != kHdrUse;
    if (rgb10a2Short) {
        EXPECT_EQ(device->GetHdrCaps() & HDR_CAPS_SUPPORTED_AND_ENABLED, 0u);
        EXPECT_EQ(CountOf(logging, L"Device not support required usage of rgb10a2 format."), 1u);
    }
    // The skip comes after the checks that hold on every branch, so those still count. An Intel
    // adapter is excluded because the probe then also asks about the video processor, which can
    // add messages to the list.
    if (facts.videoDevice || !rgb10a2Short || facts.vendor == 0x8086)
        GTEST_SKIP() << "the message list below is that of a platform without video device, displayable "
                        "R10G10B10A2 or Intel adapter; the other branches are covered through the doubles";
    // 8 is the shader bit alone: neither the enabled bit 1 nor the processor bit 4 is set.
    EXPECT_EQ(device->GetHdrCaps(), 8u);

    // Everything after the adapter line, in order, all informational.
    const auto messages = logging.Logger().Messages();
    // A fatal check, because the lines below index up to messages[6].
    ASSERT_EQ(messages.size(), 7u);
    // 45312 is 0xB100, the value of D3D_FEATURE_LEVEL_11_1, printed in decimal.
    EXPECT_EQ(messages[0].text, L"FeatureLevel: 45312");
    EXPECT_EQ(messages[1].text.rfind(L"Use adapter ", 0), 0u);
    EXPECT_EQ(messages[2].text, L"Check hardware decoding capabilities...");
    EXPECT_EQ(messages[3].text, L"QueryInterface ID3D11VideoDevice failed!");
    EXPECT_EQ(messages[4].text, L"Device not support required usage of rgb10a2 format.");
    EXPECT_EQ(messages[5].text, L"HDR caps: Shader");
    EXPECT_TRUE(IsFloatMs(messages[6].text)) << std::string(messages[6].text.begin(), messages[6].text.end());
    for (const auto& message : messages) {
        EXPECT_EQ(message.level, 3u);
        EXPECT_EQ(message.file, L"DX11VideoDevice");
    }
    EXPECT_EQ(messages[3].function, L"OrvaMediaAPI::Impl::DX11VideoDevice::CheckHardwareDecoding");
    EXPECT_EQ(messages[5].function, L"OrvaMediaAPI::Impl::DX11VideoDevice::CheckHdrCapabilities");
}

// Drives the decoder probe with scripted profile lists. Each recognised profile logs its own line
// during the loop, and H.264, HEVC and HEVC10 get one summary line each after it, however many
// profiles led to the bit. VP9 has no summary line, as the second case shows.
TEST(CapabilityProbe, ListedProfilesSetTheirBitsAndLogTheirNames) {
    const struct {
        std::vector<GUID> profiles;
        // Index of the profile read that fails, or -1 when all reads succeed.
        int failAt;
        uint32_t caps;
        Texts lines;
    } cases[] = {
        {{kHevcMain10}, -1, 4, {L"Support HEVC Main10", L"Support HEVC10 hardware decoding."}},
        {{kVp8, kVp9}, -1, 8, {L"Support VP9"}},
        {{kVp8}, -1, 0, {}},
        {{}, -1, 0, {}},
        {{kH264A, kH264B, kH264C, kH264D, kH264E, kHevcMain, kHevcMain10, kVp9, kVp9Ten},
         -1,
         31,
         {L"Support H264", L"Support H264", L"Support H264", L"Support H264", L"Support H264", L"Support HEVC Main",
          L"Support HEVC Main10", L"Support VP9", L"Support VP9 10bit", L"Support H.264 hardware decoding.",
          L"Support HEVC hardware decoding.", L"Support HEVC10 hardware decoding."}},
        // A failing profile read ends the loop; what was found stays.
        {{kH264C, kHevcMain, kVp9}, 1, 1,
         {L"Support H264", L"GetVideoDecoderProfile failed!", L"Support H.264 hardware decoding."}},
        {{kHevcMain}, 0, 0, {L"GetVideoDecoderProfile failed!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "caps " << c.caps << ", fail at " << c.failAt);
        PlatformDoubles doubles;
        ASSERT_TRUE(doubles.Ready());
        VideoDeviceDouble fake;
        fake.profiles = c.profiles;
        fake.failProfileAt = c.failAt;
        doubles.AnswerVideoDevice(&fake);
        HostLogging logging;
        int32_t result = -1;
        auto device = OrvaTest::CreateVideoDevice(logging, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(device->GetDecodingCaps(), c.caps);
        EXPECT_EQ(DecodingLines(logging), c.lines);
        // Without a failure each listed profile is read once. With one, the failing read is the
        // last: failAt 1 gives two calls even though three profiles are listed.
        EXPECT_EQ(fake.profileCalls, c.failAt < 0 ? static_cast<int>(c.profiles.size()) : c.failAt + 1);
        // QueryInterface handed out a counted reference, so a count of 0 shows that the probe
        // released everything it took.
        EXPECT_EQ(fake.references, 0) << "the probe keeps no video device";
        device = nullptr;
    }
}

// Takes one device through three probes to tell two kinds of "nothing found" apart. A missing
// video interface ends the probe before the caps are touched, so 2 stays; a video device with an
// empty profile list gets further and writes 0.
TEST(CapabilityProbe, EachResetRewritesTheDecodingCapsAsFarAsItGets) {
    PlatformDoubles doubles;
    ASSERT_TRUE(doubles.Ready());
    VideoDeviceDouble hevc;
    hevc.profiles = {kHevcMain};
    doubles.AnswerVideoDevice(&hevc);
    HostLogging logging;
    int32_t result = -1;
    auto device = OrvaTest::CreateVideoDevice(logging, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(device->GetDecodingCaps(), 2u);

    // No video interface after the reset: the caps stay as they were.
    doubles.AnswerVideoDevice(nullptr);
    ASSERT_EQ(device->ResetDevice(), 0);
    EXPECT_EQ(device->GetDecodingCaps(), 2u);

    // The profile list stays empty: the interface is there but offers no decoder.
    VideoDeviceDouble none;
    doubles.AnswerVideoDevice(&none);
    ASSERT_EQ(device->ResetDevice(), 0);
    EXPECT_EQ(device->GetDecodingCaps(), 0u);
}

// Covers the output side and the format side both being satisfied: 9 is shader 8 plus enabled 1.
// It then switches the same device to an SDR output while HDR is still required by the attribute.
TEST(CapabilityProbe, Hdr10OutputWithFullFormatSupportIsSupportedAndEnabled) {
    PlatformDoubles doubles;
    ASSERT_TRUE(doubles.Ready());
    doubles.ReportColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
    doubles.ReportFormatSupport(kFullFormats);
    OrvaPlayer::Host::HostWindow window(640, 360);

    HostLogging logging;
    // Must be set before creation to take part in it. The attribute stays in place for the reset
    // below and is what turns a lost HDR state into an error.
    logging.Attributes()->SetBool(ATTR_REQUIRE_HDR, true);
    int32_t result = -1;
    auto device = OrvaTest::CreateVideoDevice(logging, &result, window.Handle64());
    ASSERT_EQ(result, 0);
    EXPECT_EQ(device->GetHdrCaps(), 9u);
    EXPECT_EQ(LevelOf(logging, L"HDR caps: Shader | SupportedAndEnabled"), 3u);
    EXPECT_FALSE(logging.Logger().Contains(L"Not support HDR"));
    EXPECT_FALSE(logging.Logger().Contains(L"unable to check"));

    // The same output in SDR mode after a reset.
    doubles.ReportColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
    // Empties the log so that the message looked for below can come only from the reset.
    logging.Logger().ClearMessages();
    // The reset reports failure because HDR is required, yet the caps have been rewritten: bit 1
    // is gone and 8 is left.
    EXPECT_EQ(device->ResetDevice(), ERR_DEVICE_CREATE);
    EXPECT_EQ(device->GetHdrCaps(), 8u);
    EXPECT_TRUE(logging.Logger().Contains(L"Not support HDR, use DX9."));
}

// Checks which of several outputs the probe picks. The output with the largest overlap with the
// window wins, the earlier one wins a tie, and the first is used when no overlap can be worked
// out. The colour spaces are laid out so that a wrong pick also changes the caps.
TEST(CapabilityProbe, HdrStateComesFromTheOutputShowingMostOfTheWindow) {
    // The two desktops share the edge x = 1920 without overlapping, so each part of a window
    // between 0 and 3840 belongs to one output.
    const RECT kLeft = {0, 0, 1920, 1080};
    const RECT kRight = {1920, 0, 3840, 1080};
    constexpr auto kHdr = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
    constexpr auto kSdr = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
    struct Output {
        RECT desktop;
        DXGI_COLOR_SPACE_TYPE colorSpace;
        HRESULT descResult;
    };
    const struct {
        const char* name;
        RECT window;
        bool windowKnown;
        std::vector<Output> outputs;
        // Index into outputs of the one whose colour space must decide the result.
        int chosen;
    } cases[] = {
        {"mostly on the second", {1500, 100, 2500, 700}, true, {{kLeft, kSdr, S_OK}, {kRight, kHdr, S_OK}}, 1},
        {"mostly on the first", {1000, 100, 2200, 700}, true, {{kLeft, kHdr, S_OK}, {kRight, kSdr, S_OK}}, 0},
        {"tie keeps the earlier", {1400, 100, 2440, 700}, true, {{kLeft, kSdr, S_OK}, {kRight, kHdr, S_OK}}, 0},
        {"on no output", {5000, 5000, 5100, 5100}, true, {{kLeft, kHdr, S_OK}, {kRight, kSdr, S_OK}}, 0},
        {"window rectangle unknown", {1500, 100, 2500, 700}, false, {{kLeft, kHdr, S_OK}, {kRight, kSdr, S_OK}}, 0},
        // An output that cannot say where it is takes no part.
        {"first output without a place",
         {2000, 100, 2500, 700},
         true,
         {{kRight, kSdr, E_FAIL}, {kLeft, kSdr, S_OK}, {kRight, kHdr, S_OK}},
         2},
    };
    const HWND kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10020));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformDoubles doubles;
        ASSERT_TRUE(doubles.Ready());
        doubles.ReportFormatSupport(kFullFormats);
        // The outputs are held by pointer so that their addresses stay valid while the vector
        // grows; the doubles keep those raw addresses. This vector owns them and outlives the
        // device, which is declared later.
        std::vector<std::unique_ptr<FakeOutput>> outputs;
        std::vector<FakeOutput*> listed;
        for (const Output& o : c.outputs) {
            outputs.push_back(std::make_unique<FakeOutput>(o.desktop, o.colorSpace, o.descResult));
            listed.push_back(outputs.back().get());
        }
        doubles.ListOutputs(listed);
        ASSERT_TRUE(doubles.ReportWindowRect(c.window, c.windowKnown));

        HostLogging logging;
        int32_t result = -1;
        auto device = OrvaTest::CreateVideoDevice(logging, &result, reinterpret_cast<uint64_t>(kWindow));
        ASSERT_EQ(result, 0);
        EXPECT_EQ(device->GetHdrCaps(), c.outputs[c.chosen].colorSpace == kHdr ? 9u : 8u);
        for (size_t i = 0; i < outputs.size(); ++i) {
            // GetDesc1 may be asked once and of the chosen output alone; the others are judged by
            // GetDesc.
            EXPECT_EQ(outputs[i]->desc1Calls, static_cast<int>(i) == c.chosen ? 1 : 0) << "output " << i;
            EXPECT_EQ(outputs[i]->references, 0) << "output " << i << " kept";
        }
        const auto asked = doubles.WindowRectQueries();
        // Without this check an empty list would let the loop below pass without comparing
        // anything.
        ASSERT_FALSE(asked.empty());
        for (HWND window : asked) EXPECT_EQ(window, kWindow);
    }
}

TEST(CapabilityProbe, NextProbeAsksAboutTheWindowGivenBySetWindow) {
    PlatformDoubles doubles;
    ASSERT_TRUE(doubles.Ready());
    doubles.ReportFormatSupport(kFullFormats);
    FakeOutput sdr({0, 0, 1920, 1080}, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
    FakeOutput hdr({1920, 0, 3840, 1080}, DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
    doubles.ListOutputs({&sdr, &hdr});
    ASSERT_TRUE(doubles.ReportWindowRect({100, 100, 900, 700}));
    const HWND first = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10020));
    const HWND second = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10040));

    HostLogging logging;
    int32_t result = -1;
    auto device = OrvaTest::CreateVideoDevice(logging, &result, reinterpret_cast<uint64_t>(first));
    ASSERT_EQ(result, 0);
    // The window at x 100 to 900 lies entirely on the SDR output, leaving the shader bit alone.
    EXPECT_EQ(device->GetHdrCaps(), 8u);

    // The window moved to the HDR monitor and the host said so.
    ASSERT_TRUE(doubles.ReportWindowRect({2000, 100, 2800, 700}));
    EXPECT_EQ(device->SetWindow(reinterpret_cast<uint64_t>(second)), 0);
    // Taken after SetWindow and before the reset, so the entries from this index on are the
    // queries made by the reset.
    const size_t before = doubles.WindowRectQueries().size();
    EXPECT_EQ(device->GetHdrCaps(), 8u) << "SetWindow alone probes nothing";
    ASSERT_EQ(device->ResetDevice(), 0);
    EXPECT_EQ(device->GetHdrCaps(), 9u);
    const auto asked = doubles.WindowRectQueries();
    // At least one new query must exist, or the loop below would check nothing.
    ASSERT_GT(asked.size(), before);
    for (size_t i = before; i < asked.size(); ++i) EXPECT_EQ(asked[i], second);
}

// Walks through the ways the two format queries can fall short, with the output itself reporting
// HDR10 throughout. R10G10B10A2 needs all bits of 0x8C020 and P010 needs both bits of 0x4020; a
// failed query and a missing bit lead to different messages.
TEST(CapabilityProbe, FormatSupportChecksStopAtTheFirstShortfall) {
    const wchar_t* kCheckFailed = L"CheckFormatSupport failed, unable to check HDR capabilities.";
    const wchar_t* kRgb = L"Device not support required usage of rgb10a2 format.";
    const wchar_t* kP010 = L"Device not support required usage of p010 format.";
    const struct {
        FormatSupport formats;
        const wchar_t* message;  // null: none
        uint32_t caps;
    } cases[] = {
        {{E_FAIL, 0, S_OK, 0x4020}, kCheckFailed, 8},
        {{S_OK, 0x280F3F3, S_OK, 0x4020}, kRgb, 8},   // Wine's support: no display bit
        {{S_OK, 0x8C000, S_OK, 0x4020}, kRgb, 8},     // no texture 2D
        {{S_OK, 0x84020, S_OK, 0x4020}, kRgb, 8},     // not blendable
        {{S_OK, 0x8C020, E_FAIL, 0}, kCheckFailed, 8},
        {{S_OK, 0x8C020, S_OK, 0x20}, kP010, 8},
        {{S_OK, 0x8C020, S_OK, 0x4000}, kP010, 8},
        {{S_OK, 0x8C020, S_OK, 0x4020}, nullptr, 9},
        {{S_OK, 0xFFFFFFFF, S_OK, 0xFFFFFFFF}, nullptr, 9},
    };
    // One device probes every case again on its reset: a device of its own
    // per case made this test slow on a loaded machine.
    PlatformDoubles doubles;
    ASSERT_TRUE(doubles.Ready());
    doubles.ReportColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
    HostLogging logging;
    // Declared outside the loop so that it survives from case to case. It is empty only in the
    // first one.
    ComPtr<IVideoDevice> device;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.formats.rgb10a2 << " " << c.formats.p010);
        doubles.ReportFormatSupport(c.formats);
        // The device and its log are shared by the cases, so old messages would spoil the counts
        // below.
        logging.Logger().ClearMessages();
        if (!device) {
            int32_t result = -1;
            device = OrvaTest::CreateVideoDevice(logging, &result);
            ASSERT_EQ(result, 0);
        } else {
            ASSERT_EQ(device->ResetDevice(), 0);
        }
        EXPECT_EQ(device->GetHdrCaps(), c.caps);
        const size_t expectedFailures = c.message ? 1 : 0;
        // The three counts are added up so that a second complaint, even one with another text,
        // makes the case fail.
        EXPECT_EQ(CountOf(logging, kCheckFailed) + CountOf(logging, kRgb) + CountOf(logging, kP010), expectedFailures);
        if (c.message) {
            EXPECT_EQ(LevelOf(logging, c.message), 3u);
        }
        EXPECT_TRUE(logging.Logger().Contains(c.caps == 9 ? L"HDR caps: Shader | SupportedAndEnabled" : L"HDR caps: Shader"));
    }
}

// Breaks the chain from factory to output description at one link per case. The formats are fully
// supported, so the missing enabled bit can come only from the broken link, and creation must
// succeed all the same.
TEST(CapabilityProbe, OutputQuestionsThatFailLeaveShaderOnly) {
    const struct {
        int kind;
        const wchar_t* message;
    } cases[] = {
        {0, L"CreateDXGIFactory1 failed, unable to check HDR capabilities."},
        {1, L"Query IDXGIOutput6 failed, unable to check HDR capabilities."},
        {2, L"GetDesc1 failed, unable to check HDR capabilities."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << c.kind);
        PlatformDoubles doubles;
        ASSERT_TRUE(doubles.Ready());
        doubles.ReportColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
        doubles.ReportFormatSupport(kFullFormats);
        if (c.kind == 0) doubles.FailCreateFactory();
        if (c.kind == 1) doubles.RefuseOutput6();
        // Has to follow ReportColorSpace, which puts the GetDesc1 result back to S_OK.
        if (c.kind == 2) doubles.FailGetDesc1(E_FAIL);
        HostLogging logging;
        int32_t result = -1;
        auto device = OrvaTest::CreateVideoDevice(logging, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(device->GetHdrCaps(), 8u);
        EXPECT_EQ(LevelOf(logging, c.message), 3u);
        // CountOf compares whole texts, so the longer line naming SupportedAndEnabled would not be
        // counted here.
        EXPECT_EQ(CountOf(logging, L"HDR caps: Shader"), 1u);
        // The probe still reaches its end.
        EXPECT_EQ(OrvaTest::TextsStartingWith(logging, L"CheckHdrCapabilities spent ").size(), 1u);
    }
}

TEST(CapabilityProbe, FaultInsideTheProbeFailsCreationWithoutACrash) {
    PlatformDoubles doubles;
    ASSERT_TRUE(doubles.Ready());
    doubles.FaultInGetDesc1();
    HostLogging logging;
    int32_t result = 0;
    auto device = OrvaTest::CreateVideoDevice(logging, &result);
    EXPECT_EQ(result, ERR_DEVICE_EXCEPTION);
    EXPECT_FALSE(device);
    EXPECT_EQ(LevelOf(logging, L"TryCreateDevices failed: qr = -19522"), 1u);
}

// All three HDR bits at once: shader 8, enabled 1 and processor 4 make 13. The adapter name also
// has outer and inner white space, to show that only the outer part is trimmed.
TEST(CapabilityProbe, IntelProcessorWithHdr10MetadataOnAnHdrOutput) {
    PlatformDoubles doubles;
    ASSERT_TRUE(doubles.Ready());
    doubles.ReportAdapter(0x8086, 0x3E92, L"  Intel(R) UHD  Graphics\t630  ");
    doubles.ReportColorSpace(DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020);
    doubles.ReportFormatSupport(kFullFormats);
    VideoDeviceDouble fake;
    // 0x800 is Direct3D's feature bit for HDR10 metadata. The extra 0x1 shows that other bits
    // beside it do not disturb the test for it.
    fake.featureCaps = 0x800 | 0x1;
    doubles.AnswerVideoDevice(&fake);

    HostLogging logging;
    int32_t result = -1;
    auto device = OrvaTest::CreateVideoDevice(logging, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(device->GetHdrCaps(), 13u);
    EXPECT_EQ(LevelOf(logging, L"HDR caps: Shader | SupportedAndEnabled | Processor"), 3u);
    // Vendor and device are logged in decimal: 0x8086 is 32902 and 0x3E92 is 16018. The double
    // space and the tab inside the name are kept.
    EXPECT_EQ(LevelOf(logging, L"Use adapter Intel(R) UHD  Graphics\t630(32902:16018)"), 3u);

    // lastContent holds something to compare only after a call, so the count is checked first and
    // ends the test if it is wrong.
    ASSERT_EQ(fake.enumeratorCalls, 1);
    const D3D11_VIDEO_PROCESSOR_CONTENT_DESC& content = fake.lastContent;
    EXPECT_EQ(content.InputFrameFormat, D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE);
    EXPECT_EQ(content.InputWidth, 16u);
    EXPECT_EQ(content.InputHeight, 16u);
    EXPECT_EQ(content.OutputWidth, 16u);
    EXPECT_EQ(content.OutputHeight, 16u);
    EXPECT_EQ(content.InputFrameRate.Numerator, 30u);
    EXPECT_EQ(content.InputFrameRate.Denominator, 1u);
    EXPECT_EQ(content.OutputFrameRate.Numerator, 30u);
    EXPECT_EQ(content.OutputFrameRate.Denominator, 1u);
    EXPECT_EQ(content.Usage, D3D11_VIDEO_USAGE_PLAYBACK_NORMAL);
    EXPECT_EQ(fake.references, 0);

    ComPtr<ICardType> cardType;
    ASSERT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, IID_ICardType, reinterpret_cast<void**>(cardType.GetAddressOf())), 0);
    EXPECT_TRUE(cardType->IsIntelCard());
    EXPECT_FALSE(cardType->IsNvidiaCard());
    BSTR description = nullptr;
    ASSERT_EQ(device->GetAdapterDescription(&description), 0);
    EXPECT_EQ(std::wstring(description), L"Intel(R) UHD  Graphics\t630");
    // The description comes back as a BSTR that the caller owns and has to free.
    SysFreeString(description);
}

// Takes away one condition at a time. The vendor is looked at first, so other adapters cause
// neither a call nor a message even with the feature bit set. For Intel a missing video device, a
// failing enumerator and a missing bit each withhold the processor bit.
TEST(CapabilityProbe, ProcessorBitNeedsIntelAndTheMetadataFeature) {
    const wchar_t* kNoVideo = L"Query VideoDevice failed, unable to check processor capabilities.";
    const wchar_t* kNoEnum = L"Create ProcessorEnum failed, unable to check processor capabilities.";
    const struct {
        UINT vendor;
        bool videoDevice;
        HRESULT enumerator;
        UINT featureCaps;
        const wchar_t* message;
        int enumeratorCalls;
    } cases[] = {
        {0x10DE, true, S_OK, 0x800, nullptr, 0},  // never asked on other vendors
        {0x1002, true, S_OK, 0x800, nullptr, 0},
        {0x8086, false, S_OK, 0x800, kNoVideo, 0},
        {0x8086, true, E_INVALIDARG, 0x800, kNoEnum, 1},
        {0x8086, true, S_OK, 0x7FF, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << " " << c.featureCaps);
        PlatformDoubles doubles;
        ASSERT_TRUE(doubles.Ready());
        doubles.ReportAdapter(c.vendor, 1, L"Adapter");
        doubles.ReportFormatSupport(kFullFormats);
        VideoDeviceDouble fake;
        fake.enumeratorResult = c.enumerator;
        fake.featureCaps = c.featureCaps;
        // Left out, the doubles refuse the video interface, which gives the case without a video
        // device on any machine.
        if (c.videoDevice) doubles.AnswerVideoDevice(&fake);
        HostLogging logging;
        int32_t result = -1;
        auto device = OrvaTest::CreateVideoDevice(logging, &result);
        ASSERT_EQ(result, 0);
        // The colour space is not scripted here, so the enabled bit depends on the real output and
        // is masked out.
        EXPECT_EQ(device->GetHdrCaps() & HDR_CAPS_PROCESSOR, 0u);
        EXPECT_EQ(fake.enumeratorCalls, c.enumeratorCalls);
        EXPECT_EQ(CountOf(logging, kNoVideo) + CountOf(logging, kNoEnum), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(LevelOf(logging, c.message), 3u);
        }
    }
}

// Follows one ICardType pointer through three resets. Each probe can set a vendor flag but does
// not take back an earlier one, so after Intel, an unknown vendor and NVIDIA both flags are true.
TEST(CapabilityProbe, CardFlagsFollowKnownVendorsAndAreNeverCleared) {
    PlatformDoubles doubles;
    ASSERT_TRUE(doubles.Ready());
    doubles.ReportAdapter(0x1234, 0x5678, L"  Unknown Adapter  ");
    HostLogging logging;
    int32_t result = -1;
    auto device = OrvaTest::CreateVideoDevice(logging, &result);
    ASSERT_EQ(result, 0);
    // 0x1234 is 4660 and 0x5678 is 22136 in decimal; the spaces around the name are trimmed.
    EXPECT_EQ(LevelOf(logging, L"Use adapter Unknown Adapter(4660:22136)"), 3u);
    ComPtr<ICardType> card;
    // Fetched once and used after each reset, so the flags must be kept up to date behind this
    // same interface.
    ASSERT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, IID_ICardType, reinterpret_cast<void**>(card.GetAddressOf())), 0);
    EXPECT_FALSE(card->IsIntelCard());
    EXPECT_FALSE(card->IsNvidiaCard());

    doubles.ReportAdapter(0x8086, 1, L"Intel");
    ASSERT_EQ(device->ResetDevice(), 0);
    EXPECT_TRUE(card->IsIntelCard());
    EXPECT_FALSE(card->IsNvidiaCard());

    // An unknown vendor keeps the Intel vendor; NVIDIA adds its flag.
    doubles.ReportAdapter(0x1234, 1, L"Unknown");
    ASSERT_EQ(device->ResetDevice(), 0);
    EXPECT_TRUE(card->IsIntelCard());
    doubles.ReportAdapter(0x10DE, 1, L"NVIDIA");
    ASSERT_EQ(device->ResetDevice(), 0);
    EXPECT_TRUE(card->IsIntelCard());
    EXPECT_TRUE(card->IsNvidiaCard());
}

}  // namespace
