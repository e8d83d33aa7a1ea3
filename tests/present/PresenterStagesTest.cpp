// Paint with the built-in stages on the real device: super-resolution,
// auto enhance with its companion, mosaic areas, and all of them after a
// device reset, read back from the canvas and compared with CPU references.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "IAutoEnhanceCallback.h"
#include "OrvaResultCodes.h"
#include "frame/LoggerHolder.h"
#include "frame/ConstantBuffers.h"
#include "frame/MultithreadLock.h"
#include "present/DX11Presenter.h"
#include "tests/present/PresenterFixture.h"
#include "tests/support/ComSlots.h"
#include "tests/support/CpuPicture.h"
#include "tests/support/StageReferences.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using namespace PresenterTest;
using OrvaTest::ChannelDifference;
using OrvaTest::CpuPicture;

namespace {

// The host's companion of SetAutoEnhance: counts what it is told.
class TestCompanion final : public OrvaPlayer::Common::HostUnknown<IAutoEnhanceCallback, IID_IUnknown> {
public:
    static TestCompanion* Create() { return new TestCompanion(); }
    void ORVA_CALL OnAutoEnhanceActivated() override {
        ++activated;
        if (onActivated) onActivated();
    }
    void ORVA_CALL OnAutoEnhanceDeactivated() override { ++deactivated; }
    int activated = 0;
    int deactivated = 0;
    std::function<void()> onActivated;
};

class PresenterStages : public PresenterFixture {
protected:
    void SetUp() override {
        PresenterFixture::SetUp();
        m_companion = ComPtr<TestCompanion>::Attach(TestCompanion::Create());
    }

    ComPtr<IImageFrame> FrameOf(const CpuPicture& picture) {
        ComPtr<IImageFrame> frame = SolidFrame(picture.width, picture.height, 0);
        ComPtr<ID3D11Texture2D> texture;
        frame->GetBuffer(IID_ID3D11Texture2D, reinterpret_cast<void**>(texture.GetAddressOf()));
        MultithreadLock lock(Context());
        Context()->UpdateSubresource(texture.Get(), 0, nullptr, picture.pixels.data(), UINT(picture.width * 4), 0);
        return frame;
    }

    // One paint into a new canvas of the given size, read back.
    CpuPicture PaintInto(int width, int height, int32_t* result = nullptr) {
        ComPtr<DX11Canvas> canvas = MakeCanvas(width, height);
        const int32_t qr = m_layer->Paint(canvas.Get());
        if (result) {
            *result = qr;
        } else {
            EXPECT_EQ(qr, 0);
        }
        const OrvaTest::Readback readback = Read(canvas.Get());
        return CpuPicture::FromBytes(int(readback.width), int(readback.height), readback.bytes);
    }

    // An in-place effect that keeps the output frame as the effect array
    // sees it, before the mosaic runs.
    ComPtr<TestEffect> OutputFrameReader(CpuPicture* seen) {
        ComPtr<TestEffect> reader = ComPtr<TestEffect>::Attach(TestEffect::Create("reader", nullptr));
        reader->type = IMAGE_EFFECT_TYPE_IN_PLACE;
        reader->action = [this, seen](IImageFrame* source, IImageFrame*) {
            const OrvaTest::Readback readback = ReadFrame(source);
            *seen = CpuPicture::FromBytes(int(readback.width), int(readback.height), readback.bytes);
        };
        EXPECT_EQ(m_presenter->AddImageEffect(-1, reader.Get()), 0);
        return reader;
    }

    ComPtr<TestCompanion> m_companion;
};

// --- Super-resolution ---------------------------------------------------------

TEST_F(PresenterStages, SuperResolutionDoublesThePictureBeforeItIsPlaced) {
    const CpuPicture first = OrvaTest::NoisePicture(16, 12, 21);
    Hand(FrameOf(first).Get());
    PaintInto(32, 24);
    ASSERT_EQ(m_presenter->EnableSuperResolution(1), 1);
    // The 32 x 24 output frame receives the doubled 16 x 12 picture 1:1.
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(32, 24), OrvaTest::EvaluateNetwork(first).output, 3)) << "16 x 12";

    // A frame of another size sets the stage up again.
    const CpuPicture second = OrvaTest::NoisePicture(10, 8, 4);
    Hand(FrameOf(second).Get());
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(20, 16), OrvaTest::EvaluateNetwork(second).output, 3)) << "10 x 8";

    // A place of another size than twice the picture's: the doubled picture
    // is scaled to it bilinearly.
    const CpuPicture doubled = OrvaTest::EvaluateNetwork(second).output;
    CpuPicture scaled(30, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 30; ++x) scaled.At(x, y) = OrvaTest::Pack(doubled.Sample((x + 0.5) * 20 / 30, (y + 0.5) * 16 / 24));
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(30, 24), scaled, 4)) << "10 x 8 doubled, then scaled to 30 x 24";

    // Switched off: the plain copy again.
    ASSERT_EQ(m_presenter->EnableSuperResolution(0), 1);
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(10, 8), second, 0)) << "off";
}

UINT g_refusedWidth = 0;
void* g_createTexture2D = nullptr;
HRESULT STDMETHODCALLTYPE RefuseWidth(ID3D11Device* device, const D3D11_TEXTURE2D_DESC* desc,
                                      const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) {
    if (desc && desc->Width == g_refusedWidth) {
        if (texture) *texture = nullptr;
        return E_OUTOFMEMORY;
    }
    using Create = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*,
                                               ID3D11Texture2D**);
    return reinterpret_cast<Create>(g_createTexture2D)(device, desc, data, texture);
}

TEST_F(PresenterStages, SuperResolutionThatCannotBeSetUpEndsThePaint) {
    Hand(FrameOf(OrvaTest::NoisePicture(16, 12, 2)).Get());
    PaintInto(64, 48);
    ASSERT_EQ(m_presenter->EnableSuperResolution(1), 1);
    Hand(FrameOf(OrvaTest::NoisePicture(24, 18, 2)).Get());
    int32_t result = 0;
    {
        // The network's branch images are 13 wide (a column per two texel
        // corners of the 24-wide picture); nothing else is.
        OrvaTest::VtablePatch patch(Device(), OrvaTest::Slots::Device::kCreateTexture2D,
                                    reinterpret_cast<void*>(&RefuseWidth));
        g_createTexture2D = patch.Original();
        g_refusedWidth = 13;
        PaintInto(64, 48, &result);
    }
    EXPECT_EQ(result, ERR_STAGE_RESOURCES);
    // The next paint sets it up.
    PaintInto(64, 48, &result);
    EXPECT_EQ(result, 0);
}

TEST_F(PresenterStages, SuperResolutionLeavesPicturesOfOtherFormatsToThePlainCopy) {
    // On an HDR10 canvas an SDR frame is PQ-coded first: the network, made
    // for 8-bit pictures, stands aside and the picture is still painted.
    // Auto enhance stays out while super-resolution is on, whatever the format.
    Hand(SolidFrame(16, 12, 0xFFFFFFFF).Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(32, 24, 0, DXGI_FORMAT_R10G10B10A2_UNORM);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    const uint32_t plain = Read(canvas.Get()).Pixel32(16, 12);
    const OrvaTest::Rgba centre = OrvaTest::DecodeR10G10B10A2(plain);
    EXPECT_NEAR(centre.r, 0.58, 0.02);
    EXPECT_NEAR(centre.g, 0.58, 0.02);

    ASSERT_EQ(m_presenter->EnableSuperResolution(1), 1);
    ASSERT_EQ(m_presenter->SetAutoEnhance(1, 0, m_companion.Get()), 0);
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
        EXPECT_EQ(Read(canvas.Get()).Pixel32(16, 12), plain) << "paint " << k;
    }
    EXPECT_EQ(m_companion->activated, 0);
    EXPECT_EQ(m_companion->deactivated, 0);
}

// Switching super-resolution sets the stage up while another thread may be
// painting with it: no deadlock, and every paint succeeds.
TEST_F(PresenterStages, SuperResolutionSwitchedWhileAnotherThreadPaints) {
    Hand(FrameOf(OrvaTest::NoisePicture(12, 8, 6)).Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(36, 24);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread painter([&] {
        while (!done.load()) {
            if (m_layer->Paint(canvas.Get()) != 0) ++failures;
        }
    });
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(m_presenter->EnableSuperResolution(1), 1);
        EXPECT_EQ(m_presenter->EnableSuperResolution(0), 1);
    }
    EXPECT_EQ(m_presenter->EnableSuperResolution(1), 1);
    done = true;
    painter.join();
    EXPECT_EQ(failures.load(), 0);
    // Set up for the 36 x 24 output frame by the switch, for the 12 x 8
    // input by the next paint.
    Hand(FrameOf(OrvaTest::NoisePicture(12, 8, 6)).Get());
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    const OrvaTest::Readback readback = Read(canvas.Get());
    const CpuPicture shown = CpuPicture::FromBytes(int(readback.width), int(readback.height), readback.bytes);
    EXPECT_NE(shown.At(18, 12), kCanvasClear);
}

// --- Auto enhance -------------------------------------------------------------

TEST_F(PresenterStages, AutoEnhanceStretchesTheLevelsAndTheCompanionHearsEachSwitchOnce) {
    Hand(SolidFrame(64, 36, 0xFF808080).Get());
    ASSERT_EQ(m_presenter->SetAutoEnhance(1, 0, m_companion.Get()), 0);
    // Grey 128 gives the levels 84 and 186: 128 becomes 110.
    const uint32_t enhanced = OrvaTest::EnhancedPixel(0xFF808080, 0.5, 1.0f, 84, 186);
    EXPECT_EQ(enhanced, 0xFF6E6E6Eu);
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(64, 36), CpuPicture(64, 36, enhanced), 1)) << "on";
    EXPECT_EQ(m_companion->activated, 1);
    PaintInto(64, 36);
    EXPECT_EQ(m_companion->activated, 1);
    EXPECT_EQ(m_companion->deactivated, 0);

    // Switched off without the wipe: the whole picture stays enhanced while
    // the transition runs out, then the plain copy comes back.
    ASSERT_EQ(m_presenter->SetAutoEnhance(0, 0, m_companion.Get()), 0);
    for (int k = 0; k < 60; ++k) {
        const CpuPicture shown = PaintInto(64, 36);
        ASSERT_EQ(ChannelDifference(shown.At(32, 18), enhanced), 0) << "paint " << k;
    }
    EXPECT_EQ(m_companion->deactivated, 0);
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(64, 36), CpuPicture(64, 36, 0xFF808080), 0)) << "off";
    EXPECT_EQ(m_companion->deactivated, 1);
    PaintInto(64, 36);
    EXPECT_EQ(m_companion->deactivated, 1);
    EXPECT_EQ(m_companion->activated, 1);
}

TEST_F(PresenterStages, EnhancedDrawUsesItsOwnLevelsWhateverWasBoundMeanwhile) {
    // The companion hears of the switch between the analysis and the
    // enhanced draw, and puts constants of its own at b0 (levels 0 and 0.5),
    // as any pass on the shared context may.
    ComPtr<ID3D11Buffer> foreign;
    const float levels[4] = {0.0f, 0.5f, 1.0f, 0.0f};
    ASSERT_HRESULT_SUCCEEDED(CreateConstantBuffer(Device(), sizeof(levels), &foreign));
    m_companion->onActivated = [&] {
        MultithreadLock lock(Context());
        ASSERT_HRESULT_SUCCEEDED(WriteConstantBuffer(Context(), foreign.Get(), levels, sizeof(levels)));
        ID3D11Buffer* buffer = foreign.Get();
        Context()->PSSetConstantBuffers(0, 1, &buffer);
    };
    Hand(SolidFrame(64, 36, 0xFF808080).Get());
    ASSERT_EQ(m_presenter->SetAutoEnhance(1, 0, m_companion.Get()), 0);
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(64, 36), CpuPicture(64, 36, 0xFF6E6E6E), 1));
    EXPECT_EQ(m_companion->activated, 1);
}

TEST_F(PresenterStages, SwitchingOffWhatIsOffLeavesThePictureAlone) {
    Hand(SolidFrame(64, 36, 0xFF808080).Get());
    const CpuPicture plain(64, 36, 0xFF808080);
    // On a new presenter, and again once a switch-off has run its course.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(m_presenter->SetAutoEnhance(0, 0, m_companion.Get()), 0);
        for (int k = 0; k < 10; ++k)
            ASSERT_TRUE(OrvaTest::MatchesPicture(PaintInto(64, 36), plain, 0)) << "round " << round << ", paint " << k;
        if (round == 1) break;
        ASSERT_EQ(m_presenter->SetAutoEnhance(1, 0, m_companion.Get()), 0);
        ASSERT_TRUE(OrvaTest::MatchesPicture(PaintInto(64, 36), CpuPicture(64, 36, 0xFF6E6E6E), 1)) << "on";
        ASSERT_EQ(m_presenter->SetAutoEnhance(0, 0, m_companion.Get()), 0);
        for (int k = 0; k < 61; ++k) PaintInto(64, 36);
        ASSERT_TRUE(OrvaTest::MatchesPicture(PaintInto(64, 36), plain, 0)) << "run out";
    }
    EXPECT_EQ(m_companion->activated, 1);
    EXPECT_EQ(m_companion->deactivated, 1);
}

TEST_F(PresenterStages, AnimatedSwitchWipesFromTheLeftWithABoundaryLine) {
    Hand(SolidFrame(200, 2, 0xFF808080).Get());
    ASSERT_EQ(m_presenter->SetAutoEnhance(1, 1, m_companion.Get()), 0);
    const uint32_t enhanced = OrvaTest::EnhancedPixel(0xFF808080, 0.0, 1.0f, 84, 186);
    CpuPicture shown;
    for (int k = 1; k <= 15; ++k) shown = PaintInto(2000, 20);
    // Split 0.5: columns left of 1000 enhanced, 1000 and 1001 the line,
    // the rest unchanged.
    for (int x = 0; x < 2000; ++x) {
        const double u = (x + 0.5) / 2000;
        const uint32_t expected = OrvaTest::EnhancedPixel(0xFF808080, u, 0.5f, 84, 186);
        ASSERT_LE(ChannelDifference(shown.At(x, 10), expected), 1) << "column " << x << ": " << Hex(shown.At(x, 10));
    }
    EXPECT_EQ(shown.At(1000, 10), 0u);
    EXPECT_EQ(m_companion->activated, 0);
    for (int k = 16; k < 30; ++k) PaintInto(2000, 20);
    EXPECT_EQ(m_companion->activated, 0);
    shown = PaintInto(2000, 20);  // the 30th: the wipe has ended
    EXPECT_EQ(m_companion->activated, 1);
    EXPECT_TRUE(OrvaTest::MatchesPicture(shown, CpuPicture(2000, 20, enhanced), 1)) << "wipe ended";
}

TEST_F(PresenterStages, AnalysisThatFailsLeavesTheEnhancementOutAndTellsTheCompanion) {
    Hand(SolidFrame(64, 36, 0xFF808080).Get());
    ASSERT_EQ(m_presenter->SetAutoEnhance(1, 0, m_companion.Get()), 0);
    {
        // The analysis texture is the only 512-wide one.
        OrvaTest::VtablePatch patch(Device(), OrvaTest::Slots::Device::kCreateTexture2D,
                                    reinterpret_cast<void*>(&RefuseWidth));
        g_createTexture2D = patch.Original();
        g_refusedWidth = 512;
        EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(64, 36), CpuPicture(64, 36, 0xFF808080), 0)) << "without analysis";
    }
    EXPECT_TRUE(m_logging.Logger().Contains(L"CreateBeAnalyzedSurface failed: qr = -19544"));
    EXPECT_EQ(m_companion->deactivated, 1);
    EXPECT_EQ(m_companion->activated, 0);
    // The next paint analyses; the switch was already reported.
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(64, 36), CpuPicture(64, 36, 0xFF6E6E6E), 1)) << "analysed";
    EXPECT_EQ(m_companion->activated, 0);
}

// --- Mosaic -------------------------------------------------------------------

TEST_F(PresenterStages, MosaicAreasArePixelatedAndFollowThePicture) {
    const CpuPicture picture = OrvaTest::NoisePicture(320, 180, 77);
    Hand(FrameOf(picture).Get());
    PaintInto(320, 180);  // the picture's place is known from the first paint
    const RECT first{40, 20, 200, 120}, second{150, 60, 300, 170};
    ASSERT_EQ(m_presenter->AddMosaicArea(&first), 0);
    const CpuPicture once = OrvaTest::Pixelate(picture, 40, 20, 200, 120);
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(320, 180), once, 2)) << "one area";

    ASSERT_EQ(m_presenter->AddMosaicArea(&second), 0);
    const CpuPicture twice = OrvaTest::Pixelate(once, 150, 60, 300, 170);
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(320, 180), twice, 3)) << "two areas";

    // Twice the canvas: the picture and both areas double.
    CpuPicture scaled;
    ComPtr<TestEffect> reader = OutputFrameReader(&scaled);
    const CpuPicture shown = PaintInto(640, 360);
    ASSERT_EQ(scaled.width, 640);
    const CpuPicture expected =
        OrvaTest::Pixelate(OrvaTest::Pixelate(scaled, 80, 40, 400, 240), 300, 120, 600, 340);
    EXPECT_TRUE(OrvaTest::MatchesPicture(shown, expected, 3)) << "doubled";

    ASSERT_EQ(m_presenter->ClearMosaicAreas(), 0);
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(640, 360), scaled, 0)) << "cleared";
}

// --- Device reset -------------------------------------------------------------

TEST_F(PresenterStages, EveryStageWorksOnTheNewDeviceAfterAReset) {
    Hand(FrameOf(OrvaTest::NoisePicture(16, 12, 1)).Get());
    PaintInto(32, 24);
    ASSERT_EQ(m_presenter->EnableSuperResolution(1), 1);
    const RECT area{4, 4, 28, 20};
    ASSERT_EQ(m_presenter->AddMosaicArea(&area), 0);
    PaintInto(32, 24);

    m_layer->OnDeviceLost();
    ASSERT_EQ(m_video->ResetDevice(), 0);
    m_layer->OnDeviceReset();

    // The frame is made on the new device; the switches and the area stayed.
    const CpuPicture picture = OrvaTest::NoisePicture(16, 12, 9);
    Hand(FrameOf(picture).Get());
    const CpuPicture doubled = OrvaTest::EvaluateNetwork(picture).output;
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(32, 24), OrvaTest::Pixelate(doubled, 4, 4, 28, 20), 4)) << "doubled and pixelated";

    ASSERT_EQ(m_presenter->EnableSuperResolution(0), 1);
    ASSERT_EQ(m_presenter->ClearMosaicAreas(), 0);
    Hand(SolidFrame(32, 24, 0xFF808080).Get());
    ASSERT_EQ(m_presenter->SetAutoEnhance(1, 0, nullptr), 0);
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(32, 24), CpuPicture(32, 24, 0xFF6E6E6E), 1)) << "enhanced";

    m_layer->OnDeviceLost();
    ASSERT_EQ(m_video->ResetDevice(), 0);
    m_layer->OnDeviceReset();
    Hand(SolidFrame(32, 24, 0xFF808080).Get());
    EXPECT_TRUE(OrvaTest::MatchesPicture(PaintInto(32, 24), CpuPicture(32, 24, 0xFF6E6E6E), 1)) << "enhanced after a second reset";
}

}  // namespace

namespace {

ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// --- Teardown -----------------------------------------------------------------

TEST_F(PresenterStages, APresenterWithEveryStageUsedLeavesNoReferenceBehind) {
    const ULONG deviceBefore = References(Device());
    const ULONG companionBefore = References(m_companion.Get());
    {
        ComPtr<IImagePresenter> presenter;
        ASSERT_EQ(DX11Presenter::CreateInstance(LoggerHolder::FromAttributes(m_logging.Attributes()), m_context.Get(),
                                                presenter.GetAddressOf()),
                  0);
        ComPtr<IPresentLayer> layer;
        ASSERT_EQ(presenter->QueryInterface(IID_IPresentLayer, reinterpret_cast<void**>(layer.GetAddressOf())), S_OK);
        ComPtr<DX11Canvas> canvas = MakeCanvas(64, 48);
        {
            ComPtr<IImageFrame> frame = FrameOf(OrvaTest::NoisePicture(32, 24, 3));
            auto source = Source(frame.Get());
            ASSERT_EQ(presenter->SetInputFrame(source.Get(), 0), 0);
        }
        ASSERT_EQ(layer->Paint(canvas.Get()), 0);
        ASSERT_EQ(presenter->EnableSuperResolution(1), 1);
        const RECT area{4, 4, 40, 40};
        ASSERT_EQ(presenter->AddMosaicArea(&area), 0);
        ASSERT_EQ(layer->Paint(canvas.Get()), 0);
        ASSERT_EQ(presenter->EnableSuperResolution(0), 1);
        ASSERT_EQ(presenter->SetAutoEnhance(1, 1, m_companion.Get()), 0);
        EXPECT_EQ(References(m_companion.Get()), companionBefore + 1);
        ASSERT_EQ(layer->Paint(canvas.Get()), 0);
        ASSERT_EQ(layer->Paint(canvas.Get()), 0);
    }
    EXPECT_EQ(References(m_companion.Get()), companionBefore);
    EXPECT_EQ(References(Device()), deviceBefore);
}

}  // namespace
