// Frames the processer keeps as planes, painted straight from them, against
// the same frames painted through their RGB texture once the host has asked
// for it: the canvas must not tell the two apart, for any placement, planar
// format or colour. Frames a host keeps stay its own, and steady playback
// makes no texture.
#include <gtest/gtest.h>

#include <d3d11.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ExtendedColorInfo.h"
#include "IImageCompositor.h"
#include "IVideoFrameProcesser.h"
#include "MediaTypeRecords.h"
#include "OrvaServiceIds.h"
#include "VideoDeviceFactory.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostVideoFrame.h"
#include "tests/present/ModuleHostFixture.h"
#include "frame/MultithreadLock.h"
#include "tests/support/ComSlots.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/VtablePatch.h"

namespace PresenterTest {
namespace {

using namespace OrvaMediaAPI;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostVideoFrame;
using OrvaPlayer::Host::VideoFormatBlock;

// The routes sample at the same positions but round differently: bilinear
// on the codes then the matrix, or the matrix, 8-bit rounding, then bilinear
// (twice where the picture is scaled and turned or cropped). On smooth
// pictures that stays within 4 levels of 255, at the picture's edges; a
// turn, mirror or crop gone wrong moves the ramps by tens.
constexpr int kRouteTolerance = 4;

int LargestDifference(const Capture& a, const Capture& b, std::string* where) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 256;
    int worst = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = std::abs(int((a.At(x, y) >> shift) & 0xFF) - int((b.At(x, y) >> shift) & 0xFF));
                if (d > worst) {
                    worst = d;
                    *where = "at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
        }
    }
    return worst;
}

int Bits(int32_t format) { return format == AV_FRAME_FORMAT_YUV420P10LE ? 10 : 8; }

// Smooth ramps in every plane (8-bit codes; 10-bit frames take four times
// as much), shifted by `seed` so that frames can be told apart.
void FillRamps(HostVideoFrame* frame, int seed) {
    const AVFrame& record = frame->Record();
    const int bits = Bits(record.format);
    const int sampleBytes = bits > 8 ? 2 : 1;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = frame->PlaneRows(plane);
        const int samples = frame->PlaneRowBytes(plane) / sampleBytes;
        for (int y = 0; y < rows; ++y) {
            uint8_t* row = frame->Plane(plane) + ptrdiff_t(y) * record.linesize[plane];
            for (int x = 0; x < samples; ++x) {
                const double u = double(x) / samples, v = double(y) / rows;
                double code = 0;
                if (plane == 0) code = 50 + 140 * u + 20 * v + seed;
                if (plane == 1) code = 100 + 50 * v + seed;
                if (plane == 2) code = 160 - 50 * u;
                const int value = bits > 8 ? int(code * 4) : int(code);
                if (sampleBytes == 1) {
                    row[x] = static_cast<uint8_t>(value);
                } else {
                    const uint16_t wide = static_cast<uint16_t>(value);
                    std::memcpy(row + 2 * x, &wide, 2);
                }
            }
        }
    }
}

class PlanesPaint : public ModuleHostFixture {
protected:
    void SetUp() override {
        ModuleHostFixture::SetUp();
        ASSERT_EQ(OrvaTest::ModuleFactory()->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(),
                                                                       m_processer.GetAddressOf()),
                  0);
        ASSERT_EQ(m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                       reinterpret_cast<void**>(m_d3d.GetAddressOf())),
                  0);
    }

    // The stream's media type, with the colour flags when given.
    void SetStream(int32_t width, int32_t height, uint32_t colorFlags = 0) {
        ComPtr<HostMediaType> type = ComPtr<HostMediaType>::Attach(
            HostMediaType::Create(MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, width, height, 0));
        if (colorFlags)
            std::memcpy(type->FormatBlock().data() + offsetof(VIDEOINFOHEADER2, dwControlFlags), &colorFlags,
                        sizeof(colorFlags));
        ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
    }

    ComPtr<IImageFrame> Convert(int32_t format, int32_t width, int32_t height, int seed = 0) {
        ComPtr<HostVideoFrame> frame =
            ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreatePlanar(format, width, height));
        FillRamps(frame.Get(), seed);
        ComPtr<IImageFrame> image;
        EXPECT_EQ(m_processer->ConvertToImageFrame(frame.Get(), image.GetAddressOf()), 0);
        return image;
    }

    // The frame painted as it is handed over, then again after the host
    // asked for its texture (which makes the RGB picture).
    void PaintBothWays(IImageFrame* image, Capture* planes, Capture* rgb) {
        int32_t result = -1;
        Hand(image);
        *planes = PaintOnce(&result);
        EXPECT_EQ(result, 0);
        ComPtr<ID3D11Texture2D> texture;
        ASSERT_EQ(image->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf())), 0);
        ASSERT_TRUE(texture);
        Hand(image);
        *rgb = PaintOnce(&result);
        EXPECT_EQ(result, 0);
    }

    ComPtr<IVideoFrameProcesser> m_processer;
    ComPtr<ID3D11Device> m_d3d;
};

constexpr int32_t kFormats[] = {AV_FRAME_FORMAT_YUV420P, AV_FRAME_FORMAT_YUVJ420P, AV_FRAME_FORMAT_YUV422P,
                                AV_FRAME_FORMAT_YUV444P, AV_FRAME_FORMAT_YUV420P10LE};

TEST_F(PlanesPaint, BothRoutesGiveTheSameCanvasForEveryPlacementAndFormat) {
    struct Case {
        const char* name;
        int32_t width, height;  // of the frame; the canvas is the window's 320 x 180
        uint32_t mode, rotation;
        bool mirror, flip;
    };
    const Case cases[] = {
        {"1:1", 320, 180, DISPLAY_MODE_FIT, 0, false, false},
        {"1:1 mirrored", 320, 180, DISPLAY_MODE_FIT, 0, true, false},
        {"1:1 flipped", 320, 180, DISPLAY_MODE_FIT, 0, false, true},
        {"scaled", 64, 36, DISPLAY_MODE_FIT, 0, false, false},
        {"quarter turn", 64, 36, DISPLAY_MODE_FIT, 1, false, false},
        {"half turn mirrored", 64, 36, DISPLAY_MODE_FIT, 2, true, false},
        {"three quarters flipped", 64, 36, DISPLAY_MODE_FIT, 3, false, true},
        {"fill crop", 64, 48, DISPLAY_MODE_FILL, 0, false, false},
        {"fill crop turned and mirrored", 64, 48, DISPLAY_MODE_FILL, 1, true, false},
        {"stretched", 48, 64, DISPLAY_MODE_STRETCH, 0, false, false},
        {"original size", 96, 54, DISPLAY_MODE_ORIGINAL, 0, false, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(m_presenter->SetDisplayMode(c.mode), 0);
        ASSERT_EQ(m_presenter->SetRotation(c.rotation), 0);
        ASSERT_EQ(m_presenter->SetMirror(c.mirror), 0);
        ASSERT_EQ(m_presenter->SetFlip(c.flip), 0);
        ASSERT_NO_FATAL_FAILURE(SetStream(c.width, c.height));
        for (int32_t format : kFormats) {
            SCOPED_TRACE(testing::Message() << c.name << ", format " << format);
            ComPtr<IImageFrame> image = Convert(format, c.width, c.height);
            ASSERT_TRUE(image);
            Capture planes, rgb;
            ASSERT_NO_FATAL_FAILURE(PaintBothWays(image.Get(), &planes, &rgb));
            std::string where;
            EXPECT_LE(LargestDifference(planes, rgb, &where), kRouteTolerance) << where;
            // The picture is there at all: the centre is not the background.
            EXPECT_NE(planes.At(planes.width / 2, planes.height / 2) & 0xFFFFFF, kBackgroundPixel & 0xFFFFFF);
        }
    }
}

TEST_F(PlanesPaint, BothRoutesGiveTheSameCanvasForEveryColourDescription) {
    const struct {
        const char* name;
        uint32_t flags;
    } colours[] = {
        {"undeclared", 0},
        {"BT.709 full range", ExtendedColorInfo{CHROMA_SITING_UNKNOWN, NOMINAL_RANGE_FULL, TRANSFER_MATRIX_BT709}
                                  .ToControlFlags()},
        {"BT.2020 limited range, centred chroma",
         ExtendedColorInfo{CHROMA_SITING_MPEG1, NOMINAL_RANGE_LIMITED, TRANSFER_MATRIX_BT2020_10}.ToControlFlags()},
    };
    ASSERT_EQ(m_presenter->SetRotation(1), 0);
    for (const auto& colour : colours) {
        ASSERT_NO_FATAL_FAILURE(SetStream(64, 36, colour.flags));
        for (int32_t format : kFormats) {
            SCOPED_TRACE(testing::Message() << colour.name << ", format " << format);
            ComPtr<IImageFrame> image = Convert(format, 64, 36);
            ASSERT_TRUE(image);
            Capture planes, rgb;
            ASSERT_NO_FATAL_FAILURE(PaintBothWays(image.Get(), &planes, &rgb));
            std::string where;
            EXPECT_LE(LargestDifference(planes, rgb, &where), kRouteTolerance) << where;
        }
    }
}

// A frame the host keeps is not overwritten by the frames converted after
// it: drawn later, from its planes or its RGB texture, it is still itself.
TEST_F(PlanesPaint, AKeptFrameIsDrawnAsItWasWhileLaterFramesConvert) {
    ASSERT_NO_FATAL_FAILURE(SetStream(64, 36));
    ComPtr<IImageFrame> kept = Convert(AV_FRAME_FORMAT_YUV420P, 64, 36, 0);
    ASSERT_TRUE(kept);
    Hand(kept.Get());
    const Capture first = PaintOnce();

    // Later frames, brighter by 40 luma codes, some released at once.
    ComPtr<IImageFrame> later = Convert(AV_FRAME_FORMAT_YUV420P, 64, 36, 40);
    for (int i = 0; i < 3; ++i) Convert(AV_FRAME_FORMAT_YUV420P, 64, 36, 40);
    Hand(later.Get());
    const Capture other = PaintOnce();

    Capture planes, rgb;
    ASSERT_NO_FATAL_FAILURE(PaintBothWays(kept.Get(), &planes, &rgb));
    std::string where;
    EXPECT_EQ(LargestDifference(first, planes, &where), 0) << where;
    EXPECT_LE(LargestDifference(first, rgb, &where), kRouteTolerance) << where;
    // The later frames do differ where the picture is.
    EXPECT_GT(LargestDifference(first, other, &where), 20);
}

// The compositor reads a kept frame as a source and writes into one as a
// target; a paint afterwards shows what it wrote.
TEST_F(PlanesPaint, AKeptFrameCompositesAsSourceAndAsTarget) {
    ComPtr<IImageCompositor> compositor;
    ASSERT_EQ(OrvaTest::ModuleFactory()->CreateImageCompositor(m_device.Get(), m_logging.Attributes(),
                                                               compositor.GetAddressOf()),
              0);
    ASSERT_NO_FATAL_FAILURE(SetStream(64, 36));
    ComPtr<ID3D11DeviceContext> context;
    m_d3d->GetImmediateContext(context.GetAddressOf());
    auto read = [&](IImageFrame* frame) {
        ComPtr<ID3D11Texture2D> texture;
        frame->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf()));
        OrvaMediaAPI::Impl::MultithreadLock lock(context.Get());
        return OrvaTest::ReadTexture(m_d3d.Get(), context.Get(), texture.Get());
    };

    // As the source: the opaque picture lands in the target as it is.
    ComPtr<IImageFrame> source = Convert(AV_FRAME_FORMAT_YUV420P, 64, 36);
    ComPtr<IImageFrame> target = FrameOf(std::vector<uint32_t>(64 * 36, 0xFF808080), 64, 36);
    ASSERT_TRUE(source && target);
    ASSERT_EQ(compositor->AlphaBlend(source.Get(), nullptr, target.Get(), nullptr), 0);
    const OrvaTest::Readback written = read(target.Get());
    const OrvaTest::Readback own = read(source.Get());
    ASSERT_EQ(written.bytes.size(), own.bytes.size());
    int worst = 0;
    for (size_t i = 0; i < own.bytes.size(); ++i) worst = std::max(worst, std::abs(int(written.bytes[i]) - int(own.bytes[i])));
    EXPECT_LE(worst, 1);

    // As the target: a red square over its top-left 16 x 16, seen in the
    // canvas where the picture's corner is drawn (the 64 x 36 picture fills
    // the 320 x 180 window five times enlarged).
    ComPtr<IImageFrame> kept = Convert(AV_FRAME_FORMAT_YUV420P, 64, 36);
    ComPtr<IImageFrame> red = FrameOf(std::vector<uint32_t>(16 * 16, 0xFFFF0000), 16, 16);
    const RECT corner = {0, 0, 16, 16};
    ASSERT_EQ(compositor->AlphaBlend(red.Get(), nullptr, kept.Get(), &corner), 0);
    Hand(kept.Get());
    const Capture shown = PaintOnce();
    ASSERT_EQ(shown.width, 320);
    EXPECT_EQ(shown.At(40, 40) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(shown.At(200, 120) & 0xFFFFFF, 0xFF0000u);
}

int s_texturesMade = 0;
void* s_createTexture = nullptr;

HRESULT STDMETHODCALLTYPE CountedTexture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC* desc,
                                         const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) {
    ++s_texturesMade;
    return reinterpret_cast<decltype(&CountedTexture)>(s_createTexture)(device, desc, data, texture);
}

// Playback as a player does it, each frame released after its paint: once
// the first frames have set things up, neither the conversion nor the paint
// makes a texture, scaled or not.
TEST_F(PlanesPaint, SteadyPlaybackMakesNoTexture) {
    for (SIZE size : {SIZE{320, 180}, SIZE{64, 36}}) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        ASSERT_NO_FATAL_FAILURE(SetStream(size.cx, size.cy));
        auto play = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                ComPtr<IImageFrame> image = Convert(AV_FRAME_FORMAT_YUV420P, size.cx, size.cy, i);
                Hand(image.Get());
                PaintOnce();
                m_presenter->ClearInputFrame();
            }
        };
        play(3);
        OrvaTest::VtablePatch patch(m_d3d.Get(), OrvaTest::Slots::Device::kCreateTexture2D,
                                    reinterpret_cast<void*>(&CountedTexture));
        s_createTexture = patch.Original();
        s_texturesMade = 0;
        play(5);
        EXPECT_EQ(s_texturesMade, 0);
    }
}

}  // namespace
}  // namespace PresenterTest
