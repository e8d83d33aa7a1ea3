// Auto enhance on the real device: the analysis of what is drawn into its
// texture, the constants its program then draws with, the wipe, a new device
// and the failures on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "OrvaResultCodes.h"
#include "effects/DX11AutoEnhance.h"
#include "frame/MultithreadLock.h"
#include "frame/ProgramLoader.h"
#include "frame/QuadDrawer.h"
#include "tests/effects/StageFixture.h"
#include "tests/support/StageReferences.h"
#include "tests/support/ComSlots.h"
#include "tests/support/RefusedCall.h"

namespace {

using namespace OrvaTest;
using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

// Runs the auto enhance stage on a real device and compares what its program draws with
// EnhancedPixel, evaluated per pixel on the CPU. A test prepares the stage, clears its analysis
// texture to one colour, calls Process to turn that into levels and constants, then draws a ramp
// and reads it back. The order matters: Process needs both the program and the analysis texture,
// and DrawEnhanced relies on the constants the latest Process left bound on the same context. The
// helpers take an optional second device, so one stage can be followed from one device to another.
class AutoEnhanceStage : public StageFixture {
protected:
    // Initialised, switched on, the textures made.
    void Prepare(DX11AutoEnhance& stage, bool animate, D3DTestDevice* gpu = nullptr) {
        gpu = gpu ? gpu : &m_gpu;
        ASSERT_EQ(stage.Initialize(gpu->Device()), 0);
        stage.SetAnimate(animate);
        stage.SetEnabled(true);
        ASSERT_EQ(stage.CreateBeAnalyzedTexture(), 0);
    }

    // What the presenter draws for analysis, here one colour.
    void FillAnalysis(DX11AutoEnhance& stage, uint32_t colour, D3DTestDevice* gpu = nullptr) {
        gpu = gpu ? gpu : &m_gpu;
        // The colour is 0xAARRGGBB, but its alpha byte is ignored and 1 is written. 0xFF808080
        // clears to 128 / 255, about 0.502, in each colour channel.
        const float rgba[4] = {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                               1.0f};
        MultithreadLock lock(gpu->Context());
        gpu->Context()->ClearRenderTargetView(stage.AnalysisView(), rgba);
    }

    // The presenter's enhanced draw: the stage's program with the constants
    // Process left bound.
    CpuPicture DrawEnhanced(DX11AutoEnhance& stage, const CpuPicture& picture, int targetWidth,
                            D3DTestDevice* gpu = nullptr) {
        gpu = gpu ? gpu : &m_gpu;
        ComPtr<ID3D11VertexShader> vertexShader;
        ComPtr<ID3D11InputLayout> layout;
        EXPECT_TRUE(LoadVertexProgram(gpu->Device(), &vertexShader, &layout));
        ComPtr<ID3D11Buffer> vertices;
        EXPECT_HRESULT_SUCCEEDED(QuadDrawer::CreateVertexBuffer(gpu->Device(), QuadDrawer::FullQuad(), &vertices));
        ComPtr<ID3D11Texture2D> source = Texture(picture, gpu);
        // The target keeps the picture's height, so only the horizontal scale can differ from 1:1.
        ComPtr<ID3D11Texture2D> target = Blank(targetWidth, picture.height, gpu);
        ComPtr<ID3D11ShaderResourceView> view;
        ComPtr<ID3D11RenderTargetView> targetView;
        EXPECT_HRESULT_SUCCEEDED(QuadDrawer::CreateSourceView(gpu->Device(), source.Get(), &view));
        EXPECT_HRESULT_SUCCEEDED(
            QuadDrawer::CreateTargetView(gpu->Device(), target.Get(), DXGI_FORMAT_B8G8R8A8_UNORM, &targetView));
        // The pass names no constant buffer. The split and levels come from what Process bound, so
        // a draw without an earlier Process on this context has no constants from the stage.
        QuadPass pass;
        pass.layout = layout.Get();
        pass.vertexShader = vertexShader.Get();
        pass.pixelShader = stage.PixelShader();
        pass.vertices = vertices.Get();
        pass.views = view.GetAddressOfConst();
        pass.viewCount = 1;
        pass.target = targetView.Get();
        pass.viewport = QuadDrawer::Viewport(float(targetWidth), float(picture.height));
        {
            MultithreadLock lock(gpu->Context());
            QuadDrawer::Draw(gpu->Context(), pass);
        }
        return Read(target.Get(), gpu);
    }

    // Every pixel of a draw of `picture` stretched horizontally to the
    // target's width, against EnhancedPixel.
    void ExpectEnhanced(const CpuPicture& drawn, const CpuPicture& picture, float split, int black, int white) {
        CpuPicture expected(drawn.width, drawn.height);
        for (int y = 0; y < drawn.height; ++y) {
            for (int x = 0; x < drawn.width; ++x) {
                // Pixel centres give u, and the product is truncated to a source column. With both
                // widths 256, x = 10 gives u = 10.5 / 256 and column 10. No filtering is modelled,
                // which fits draws as wide as their picture.
                const double u = (x + 0.5) / drawn.width;
                expected.At(x, y) = EnhancedPixel(picture.At(int(u * picture.width), y), u, split, black, white);
            }
        }
        EXPECT_TRUE(MatchesPicture(drawn, expected, 1)) << "split " << split;
    }
};

// Columns running through every value 0..255 in each channel, in three
// orders; drawn 1:1.
CpuPicture Ramp(int width = 256) {
    CpuPicture picture(width, 2);
    for (int x = 0; x < width; ++x) {
        // Scales the column to 0..255 whatever the width. At width 2000, column 1000 gives 128 and
        // column 1999 gives 255, and each value fills seven or eight columns.
        const uint32_t v = uint32_t(x * 256 / width);
        picture.At(x, 0) = 0xFF000000u | v << 16 | (255 - v) << 8 | (v / 2);
        // Grey with alpha equal to the value, so alpha varies here while the row above is opaque.
        // Blue stops at 127 in that row and reaches 255 only in this one.
        picture.At(x, 1) = v << 24 | v * 0x010101u;
    }
    return picture;
}

TEST_F(AutoEnhanceStage, ProcessNeedsTheProgramAndTheAnalysisTexture) {
    DX11AutoEnhance stage(Logger());
    EXPECT_FALSE(stage.IsInitialized());
    EXPECT_FALSE(stage.IsActive());
    EXPECT_EQ(stage.Initialize(nullptr), ERR_NO_DEVICE);
    EXPECT_EQ(stage.Process(), ERR_NOT_INITIALIZED);
    ASSERT_EQ(stage.Initialize(m_gpu.Device()), 0);
    EXPECT_TRUE(stage.IsInitialized());
    EXPECT_NE(stage.PixelShader(), nullptr);
    // The program alone is not enough: until the analysis texture is made, Process gives the same
    // code as before Initialize.
    EXPECT_EQ(stage.Process(), ERR_NOT_INITIALIZED);
    EXPECT_EQ(stage.AnalysisView(), nullptr);
    ASSERT_EQ(stage.CreateBeAnalyzedTexture(), 0);
    ASSERT_NE(stage.AnalysisView(), nullptr);
    const RECT rect = stage.AnalysisRect();
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 512);
    EXPECT_EQ(rect.bottom, 512);
    EXPECT_EQ(stage.Process(), 0);
    // Made once: a second call keeps the view.
    ID3D11RenderTargetView* view = stage.AnalysisView();
    ASSERT_EQ(stage.CreateBeAnalyzedTexture(), 0);
    EXPECT_EQ(stage.AnalysisView(), view);
    // Initialising again with the same device is harmless to the texture, unlike a change of
    // device, which drops it.
    ASSERT_EQ(stage.Initialize(m_gpu.Device()), 0);
    EXPECT_EQ(stage.AnalysisView(), view);
}

TEST_F(AutoEnhanceStage, GreyAnalysisStretchesTheDrawBetweenItsLevels) {
    DX11AutoEnhance stage(Logger());
    Prepare(stage, false);
    FillAnalysis(stage, 0xFF808080);
    ASSERT_EQ(stage.Process(), 0);
    EXPECT_EQ(stage.BlackLevel(), 84);
    EXPECT_EQ(stage.WhiteLevel(), 186);
    // Without the wipe the whole picture is enhanced at once.
    EXPECT_EQ(stage.Split(), 1.0f);
    const CpuPicture ramp = Ramp();
    ExpectEnhanced(DrawEnhanced(stage, ramp, 256), ramp, 1.0f, 84, 186);

    FillAnalysis(stage, 0xFF000000);
    // The levels follow a new picture over several calls. The white level is only bounded here, to
    // 135..185, so the value reached is read back from the stage for the expected picture.
    for (int k = 0; k < 20; ++k) ASSERT_EQ(stage.Process(), 0);
    EXPECT_EQ(stage.BlackLevel(), 0);
    EXPECT_LT(stage.WhiteLevel(), 186);
    EXPECT_GE(stage.WhiteLevel(), 135);
    ExpectEnhanced(DrawEnhanced(stage, ramp, 256), ramp, 1.0f, 0, stage.WhiteLevel());
}

TEST_F(AutoEnhanceStage, WipeEnhancesTheLeftPartWithABlackBoundaryLine) {
    DX11AutoEnhance stage(Logger());
    Prepare(stage, true);
    FillAnalysis(stage, 0xFF808080);
    // The wipe moves by 1/30 per call, so 15 calls end at exactly one half and 30 at the full
    // width.
    for (int k = 0; k < 15; ++k) ASSERT_EQ(stage.Process(), 0);
    ASSERT_EQ(stage.Split(), 0.5f);
    const CpuPicture ramp = Ramp(2000);
    // 2000 pixels wide: the line covers columns 1000 and 1001.
    const CpuPicture drawn = DrawEnhanced(stage, ramp, 2000);
    // Column 1000 has its centre at 1000.5 / 2000 = 0.50025 and column 1001 at 0.50075, just right
    // of the split. Columns 999 (0.49975) and 1002 (0.50125) lie outside the line. A line pixel is
    // 0 in all four channels, alpha included.
    ExpectEnhanced(drawn, ramp, 0.5f, 84, 186);
    EXPECT_EQ(drawn.At(1000, 0), 0u);
    EXPECT_EQ(drawn.At(1001, 1), 0u);
    EXPECT_NE(drawn.At(999, 0), 0u);
    EXPECT_NE(drawn.At(1002, 0), 0u);

    // At the end of the wipe the line is gone.
    for (int k = 0; k < 15; ++k) ASSERT_EQ(stage.Process(), 0);
    ASSERT_EQ(stage.Split(), 1.0f);
    ExpectEnhanced(DrawEnhanced(stage, ramp, 2000), ramp, 1.0f, 84, 186);

    // Switching off wipes back; the stage stays active until the countdown ends.
    stage.SetEnabled(false);
    // These 30 calls bring the split back to 0 and the next 30 let the countdown run out. Process
    // has to go on being called after switching off, or neither would finish.
    for (int k = 0; k < 30; ++k) ASSERT_EQ(stage.Process(), 0);
    EXPECT_EQ(stage.Split(), 0.0f);
    EXPECT_TRUE(stage.IsActive());
    for (int k = 0; k < 30; ++k) ASSERT_EQ(stage.Process(), 0);
    EXPECT_FALSE(stage.IsActive());
    ExpectEnhanced(DrawEnhanced(stage, ramp, 2000), ramp, 0.0f, 84, 186);
}

TEST_F(AutoEnhanceStage, ANewDeviceGetsItsOwnProgramBufferAndTextures) {
    DX11AutoEnhance stage(Logger());
    Prepare(stage, false);
    FillAnalysis(stage, 0xFF808080);
    ASSERT_EQ(stage.Process(), 0);

    D3DTestDevice second;
    ASSERT_TRUE(second.Valid());
    ASSERT_EQ(stage.Initialize(second.Device()), 0);
    EXPECT_TRUE(stage.IsInitialized());
    // The old device's texture is gone with the change, so Process refuses until
    // CreateBeAnalyzedTexture has run for the new one.
    EXPECT_EQ(stage.Process(), ERR_NOT_INITIALIZED);
    ASSERT_EQ(stage.CreateBeAnalyzedTexture(), 0);
    ComPtr<ID3D11Device> viewDevice;
    stage.AnalysisView()->GetDevice(viewDevice.GetAddressOf());
    EXPECT_EQ(viewDevice.Get(), second.Device());
    ComPtr<ID3D11Device> programDevice;
    stage.PixelShader()->GetDevice(programDevice.GetAddressOf());
    EXPECT_EQ(programDevice.Get(), second.Device());

    FillAnalysis(stage, 0xFF808080, &second);
    // Prepare is not called again: enabled and not animated survive the new device, so one Process
    // gives the full-width split expected below.
    ASSERT_EQ(stage.Process(), 0);
    const CpuPicture ramp = Ramp();
    ExpectEnhanced(DrawEnhanced(stage, ramp, 256, &second), ramp, 1.0f, 84, 186);
}

TEST_F(AutoEnhanceStage, TexturesAndMapsThatFailAreReportedWithTheirCodes) {
    const struct {
        HRESULT failure;
        int32_t expected;
    } cases[] = {{E_OUTOFMEMORY, ERR_VIDEO_MEMORY}, {E_INVALIDARG, ERR_CREATE_RESOURCE}};
    for (const auto& c : cases) {
        // A fresh stage for each case, because one that already has its texture would not call
        // CreateTexture2D again and the refusal would go unnoticed.
        DX11AutoEnhance stage(Logger());
        ASSERT_EQ(stage.Initialize(m_gpu.Device()), 0);
        Log().ClearMessages();
        RefuseCalls(m_gpu.Device(), Slots::Device::kCreateTexture2D, &RefusingCreateTexture2D, c.failure,
                    [&] { EXPECT_EQ(stage.CreateBeAnalyzedTexture(), c.expected); });
        char text[64];
        // The text takes 53 characters and the terminator, so 64 are enough. It is plain ASCII,
        // which lets the wide string below be built character by character.
        std::snprintf(text, sizeof(text), "ID3D11Device::CreateTexture2D failed: hr = 0x%.8X", unsigned(c.failure));
        EXPECT_TRUE(LoggedError(L"DX11AutoEnhance", L"DX11AutoEnhance::CreateBeAnalyzedTexture",
                                std::wstring(text, text + std::strlen(text))));
        EXPECT_EQ(stage.Process(), ERR_NOT_INITIALIZED);
        // A refused creation leaves the stage able to try again without another Initialize.
        EXPECT_EQ(stage.CreateBeAnalyzedTexture(), 0);
    }

    DX11AutoEnhance stage(Logger());
    Prepare(stage, false);
    FillAnalysis(stage, 0xFF808080);
    // A failed Map gives ERR_MAP even for E_OUTOFMEMORY, which texture creation reports as
    // ERR_VIDEO_MEMORY. The log line has the code as a signed decimal: -2147024882 is 0x8007000E.
    RefuseCalls(m_gpu.Context(), Slots::Context::kMap, &RefusingMap, E_OUTOFMEMORY,
                [&] { EXPECT_EQ(stage.Process(), ERR_MAP); });
    EXPECT_TRUE(LoggedError(L"DX11AutoEnhance", L"DX11AutoEnhance::Process", L"ID3D11DeviceContext::Map failed: hr = -2147024882"));
    EXPECT_EQ(stage.Process(), 0);
}

}  // namespace
