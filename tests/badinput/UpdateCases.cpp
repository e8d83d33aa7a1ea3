// Random IImageFrame::Update calls: source sizes that match the texture or
// not, pitches narrower or wider than a row, top-down and bottom-up
// sources, and rectangles anywhere (inverted, empty, outside, at the 32-bit
// limits). The source is read-only guarded memory of exactly height x pitch
// bytes and the mapped texture is guarded too. Inside the rectangles (as
// clipped to the texture) the texture must hold the source's pixels. The
// same sources also make new pictures through CreateImageWithBits, and
// GetPixel is asked for positions in and around the frame.
//
// The image factory's frames have default-usage textures, which Update
// refuses; the copying itself is reached through a frame of this module's
// image-frame class over a dynamic texture on the module's device.
//
// Broken promises of the host stay out of the loop (PreconditionDeathTest.cpp
// lists them with their death tests).
#include <algorithm>
#include <cstring>
#include <vector>

#include "OrvaResultCodes.h"
#include "image/DX11ImageFrame.h"
#include "tests/badinput/BadInputHost.h"
#include "tests/badinput/CaseRun.h"
#include "tests/badinput/GuardedArray.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/GuardedMapping.h"
#include "tests/support/TextureReadback.h"

namespace BadInput {
namespace {

using namespace OrvaMediaAPI;
using OrvaTest::GuardedBuffer;

constexpr int kCases = 4000;
constexpr int kFramesShared = 25;

int32_t Coordinate(Random& random, int32_t extent) {
    if (random.Percent(80)) return random.Between(-4, extent + 4);
    const int32_t edges[] = {INT32_MIN, INT32_MAX, -1, 0, extent, extent + 1, INT32_MIN + 1, INT32_MAX - 1};
    return random.Pick(edges);
}

RECT Clip(const RECT& r, int32_t width, int32_t height) {
    return RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width),
                std::min<LONG>(r.bottom, height)};
}

class UpdateRectangles : public BadInputHost {
protected:
    OrvaTest::Readback Read(IImageFrame* frame) {
        ComPtr<ID3D11Texture2D> texture;
        frame->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf()));
        return OrvaTest::ReadTexture(m_d3d.Get(), m_context.Get(), texture.Get());
    }

    // Inside `area` the frame holds the source's pixels (a pixel counts when
    // its four bytes lie inside the source row), upright.
    void ExpectRows(IImageFrame* frame, const uint8_t* source, const RECT& area, int32_t rows, int32_t pitch,
                    bool topDown) {
        const OrvaTest::Readback out = Read(frame);
        for (LONG y = area.top; y < area.bottom; ++y) {
            for (LONG x = area.left; x < area.right && (x + 1) * 4 <= pitch; ++x) {
                const size_t row = topDown ? static_cast<size_t>(y) : static_cast<size_t>(rows - 1 - y);
                uint32_t expected;
                std::memcpy(&expected, source + row * pitch + x * 4, 4);
                const uint32_t got = out.Pixel32(static_cast<UINT>(x), static_cast<UINT>(y));
                if (got != expected) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected "
                                  << expected;
                    return;
                }
            }
        }
    }

    ComPtr<IImageFrame> DynamicFrame(int32_t width, int32_t height) {
        const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, static_cast<UINT>(width),
                                         static_cast<UINT>(height), 1, 1, D3D11_BIND_SHADER_RESOURCE,
                                         D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE);
        ComPtr<ID3D11Texture2D> texture;
        EXPECT_EQ(m_d3d->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);
        ComPtr<IImageFrame> frame;
        EXPECT_EQ(Impl::DX11ImageFrame::CreateInstance(texture.Get(), m_d3d.Get(), width, height, frame.GetAddressOf()),
                  0);
        return frame;
    }
};

TEST_F(UpdateRectangles, TouchOnlyTheSourceAndTheTexture) {
    OrvaTest::GuardedMapping mapping(m_context.Get());
    CaseRun run("UpdateRectangles", kCases);
    ComPtr<IImageFrame> dynamic, factoryMade;
    int32_t width = 0, height = 0;
    int shared = -1;
    run.Run([&](Random& random) {
        if (run.Index() / kFramesShared != shared) {
            shared = run.Index() / kFramesShared;
            Random frames = run.Shared(shared);
            width = frames.Between(1, 40);
            height = frames.Between(1, 24);
            dynamic = DynamicFrame(width, height);
            factoryMade = nullptr;
            ASSERT_EQ(m_images->CreateImage(width, height, factoryMade.GetAddressOf(), false), 0);
            ASSERT_TRUE(dynamic);
        }
        const bool sameSize = random.Percent(85);
        const int32_t sourceWidth = sameSize ? width : random.Between(1, 48);
        const int32_t sourceHeight = sameSize ? height : random.Between(1, 30);
        int32_t pitch = sourceWidth * 4;
        switch (random.Between(0, 4)) {
            case 0: pitch += random.Between(1, 40); break;
            case 1: pitch = random.Between(1, sourceWidth * 4); break;
            case 2: pitch = (pitch + 255) / 256 * 256; break;
            default: break;
        }
        const bool topDown = random.Percent(60);
        std::vector<RECT> rects(random.Percent(20) ? 0 : static_cast<size_t>(random.Between(1, 6)));
        for (RECT& r : rects) {
            r = RECT{Coordinate(random, width), Coordinate(random, height), Coordinate(random, width),
                     Coordinate(random, height)};
            if (random.Percent(60)) {  // mostly well-formed ones
                if (r.left > r.right) std::swap(r.left, r.right);
                if (r.top > r.bottom) std::swap(r.top, r.bottom);
            }
        }
        const bool nullRects = !rects.empty() && random.Percent(5);
        std::string text = Text("texture %d x %d, source %d x %d pitch %d %s, %zu rectangles%s:", width, height,
                                sourceWidth, sourceHeight, pitch, topDown ? "top-down" : "bottom-up", rects.size(),
                                nullRects ? " (pointer null)" : "");
        for (const RECT& r : rects) text += Text(" (%ld, %ld, %ld, %ld)", r.left, r.top, r.right, r.bottom);
        run.Describe(text);

        const size_t bytes = static_cast<size_t>(pitch) * sourceHeight;
        GuardedBuffer source(bytes, random.Percent(50) ? GuardedBuffer::Edge::End : GuardedBuffer::Edge::Start);
        for (size_t i = 0; i < bytes; ++i) source.Data()[i] = static_cast<uint8_t>(random.Next());
        source.MakeReadOnly();
        const GuardedArray<RECT> guardedRects(rects.data(), rects.size(), GuardedArray<RECT>::Input, random);
        const RECT* rectPointer = nullRects ? nullptr : guardedRects.Data();
        const uint32_t count = static_cast<uint32_t>(rects.size());

        EXPECT_EQ(factoryMade->Update(source.Data(), sourceWidth, sourceHeight, pitch, topDown, rectPointer, count),
                  ERR_INVALID_STATE);
        // The same source as a new picture of the factory: every row, as much of it as the pitch holds.
        ComPtr<IImageFrame> made;
        ASSERT_EQ(m_images->CreateImageWithBits(source.Data(), sourceWidth, sourceHeight, pitch, topDown,
                                                made.GetAddressOf()),
                  0);
        EXPECT_TRUE(mapping.FrontIntact());
        ExpectRows(made.Get(), source.Data(), RECT{0, 0, sourceWidth, sourceHeight}, sourceHeight, pitch, topDown);

        const int32_t result =
            dynamic->Update(source.Data(), sourceWidth, sourceHeight, pitch, topDown, rectPointer, count);
        EXPECT_TRUE(mapping.FrontIntact());
        if (sourceWidth != width || sourceHeight != height) {
            EXPECT_EQ(result, ERR_INVALID_STATE);
            run.Tally("refused");
            return;
        }
        ASSERT_EQ(result, 0);
        run.Tally(!rectPointer || rects.empty() ? "updated whole" : "updated in rectangles");

        // Pixels the update defines: inside the clipped rectangles, or the
        // whole texture without rectangles.
        if (!rectPointer || rects.empty()) {
            ExpectRows(dynamic.Get(), source.Data(), RECT{0, 0, width, height}, height, pitch, topDown);
        } else {
            for (const RECT& r : rects)
                ExpectRows(dynamic.Get(), source.Data(), Clip(r, width, height), height, pitch, topDown);
        }
        // GetPixel answers every position, 0 outside the frame.
        const OrvaTest::Readback out = Read(dynamic.Get());
        for (int i = 0; i < 4; ++i) {
            const int32_t x = random.Between(-2, width + 1), y = random.Between(-2, height + 1);
            const bool inside = x >= 0 && x < width && y >= 0 && y < height;
            EXPECT_EQ(dynamic->GetPixel(x, y), inside ? out.Pixel32(static_cast<UINT>(x), static_cast<UINT>(y)) : 0u)
                << "GetPixel(" << x << ", " << y << ")";
        }
    });
    if (!run.Replaying()) {
        EXPECT_GT(run.Count("updated in rectangles"), kCases / 2);
    }
}

}  // namespace
}  // namespace BadInput
