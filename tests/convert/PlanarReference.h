// CPU references for the planar conversion tests: planar pictures in
// guarded memory, the BT.601 limited-range formula of YUV2RGBPS and the
// picture a painter draws (bilinear chroma, video black where the frame has
// no samples).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "DecoderFrameRecord.h"
#include "tests/support/GuardedBuffer.h"

namespace OrvaTest {

struct Rgb {
    double r, g, b;
};

// YUV2RGBPS for samples in 0..1, not clamped.
Rgb Bt601Limited(double y, double u, double v);

// The layout of a planar frame: pitches per plane (negative: bottom-up).
struct PlanarLayout {
    int32_t format = OrvaMediaAPI::AV_FRAME_FORMAT_YUV420P;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch[3] = {};
};

int32_t ChromaWidth(int32_t format, int32_t width);
int32_t ChromaHeight(int32_t format, int32_t height);
int32_t SampleBytes(int32_t format);

// Three planes, each in its own guarded buffer that ends exactly at the last
// byte of its last row's samples, so any read beyond the planes faults.
class GuardedPlanes {
public:
    explicit GuardedPlanes(const PlanarLayout& layout);

    const PlanarLayout& Layout() const { return m_layout; }
    int32_t Rows(int plane) const;
    int32_t Samples(int plane) const;  // per row
    // Sample code of plane i at (x, y): 8-bit, or 10-bit for YUV420P10LE.
    uint16_t Get(int plane, int32_t x, int32_t y) const;
    void Set(int plane, int32_t x, int32_t y, uint16_t code);
    uint8_t* Top(int plane) const { return m_top[plane]; }
    // A record over these planes, for the converter and the processer.
    OrvaMediaAPI::AVFrame Record() const;

    // Fills every plane with `code(plane, x, y)`.
    template <class F>
    void Fill(F code) {
        for (int i = 0; i < 3; ++i)
            for (int32_t y = 0; y < Rows(i); ++y)
                for (int32_t x = 0; x < Samples(i); ++x) Set(i, x, y, code(i, x, y));
    }

private:
    PlanarLayout m_layout;
    std::unique_ptr<GuardedBuffer> m_buffers[3];
    uint8_t* m_top[3] = {};
};

// The B8G8R8A8 (as 0..255 doubles) picture a painter of `paintWidth` x
// `paintHeight` draws from `planes` into a target of that size. Texture
// samples the frame does not cover are video black.
std::vector<Rgb> PaintedReference(const GuardedPlanes& planes, int32_t paintWidth, int32_t paintHeight);

// Largest difference of any channel between `bgra` (tightly packed pixels)
// and the reference clamped to 0..255; `where` receives its pixel index.
double MaxDifference(const std::vector<uint8_t>& bgra, const std::vector<Rgb>& reference, size_t* where = nullptr);

}  // namespace OrvaTest
