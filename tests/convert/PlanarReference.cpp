/*
 * Computes on the CPU the picture a planar painter should draw, for comparison with the device's
 * output. GuardedPlanes holds the frame and serves both sides: Record describes it to the drawing
 * code, Get gives its codes to the reference. PaintedReference takes luma straight from Texel and
 * chroma through the bilinear Sample, then joins them with Bt601Limited. Its result stays
 * unclamped until MaxDifference compares it with the target's bytes.
 */
#include "tests/convert/PlanarReference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace OrvaTest {

using namespace OrvaMediaAPI;

// The offsets of limited range are folded into the constants: 0.874202013 is 1.16438305 * 16 / 255
// + 1.59602702 * 128 / 255. With neutral chroma, luma code 16 therefore gives 0 and 235 gives 1.
Rgb Bt601Limited(double y, double u, double v) {
    return Rgb{1.16438305 * y + 1.59602702 * v - 0.874202013,
               1.16438305 * y - 0.391761988 * u - 0.812968016 * v + 0.531668007,
               1.16438305 * y + 2.01723194 * u - 1.08563101};
}

int32_t ChromaWidth(int32_t format, int32_t width) { return format == AV_FRAME_FORMAT_YUV444P ? width : (width + 1) / 2; }

// The 4:2:0 formats halve the rows, rounding up (17 rows give 9); other formats keep them.
int32_t ChromaHeight(int32_t format, int32_t height) {
    return (format == AV_FRAME_FORMAT_YUV420P || format == AV_FRAME_FORMAT_YUV420P10LE) ? (height + 1) / 2 : height;
}

int32_t SampleBytes(int32_t format) { return format == AV_FRAME_FORMAT_YUV420P10LE ? 2 : 1; }

GuardedPlanes::GuardedPlanes(const PlanarLayout& layout) : m_layout(layout) {
    for (int i = 0; i < 3; ++i) {
        const size_t pitch = static_cast<size_t>(std::abs(layout.pitch[i]));
        const size_t rowBytes = static_cast<size_t>(Samples(i)) * SampleBytes(layout.format);
        // The last row counts its samples, not its pitch: 20 rows of 100 bytes at pitch 2048 take
        // 19 * 2048 + 100 = 39012 bytes. The plane needs at least one row.
        const size_t size = static_cast<size_t>(Rows(i) - 1) * pitch + rowBytes;
        m_buffers[i] = std::make_unique<GuardedBuffer>(size);
        std::memset(m_buffers[i]->Data(), 0xEE, size);
        // A bottom-up plane has its top row at the highest address.
        m_top[i] = m_buffers[i]->Data() + (layout.pitch[i] < 0 ? static_cast<size_t>(Rows(i) - 1) * pitch : 0);
    }
}

int32_t GuardedPlanes::Rows(int plane) const {
    return plane == 0 ? m_layout.height : ChromaHeight(m_layout.format, m_layout.height);
}

int32_t GuardedPlanes::Samples(int plane) const {
    return plane == 0 ? m_layout.width : ChromaWidth(m_layout.format, m_layout.width);
}

uint16_t GuardedPlanes::Get(int plane, int32_t x, int32_t y) const {
    // The signed product lets a negative pitch walk down from the top row: at pitch -32, row 8
    // lies 256 bytes below it. Neither x nor y is checked.
    const uint8_t* p = m_top[plane] + static_cast<ptrdiff_t>(y) * m_layout.pitch[plane] + x * SampleBytes(m_layout.format);
    return SampleBytes(m_layout.format) == 2 ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : p[0];
}

void GuardedPlanes::Set(int plane, int32_t x, int32_t y, uint16_t code) {
    uint8_t* p = m_top[plane] + static_cast<ptrdiff_t>(y) * m_layout.pitch[plane] + x * SampleBytes(m_layout.format);
    p[0] = static_cast<uint8_t>(code & 0xFF);
    if (SampleBytes(m_layout.format) == 2) p[1] = static_cast<uint8_t>(code >> 8);
}

// The record borrows the planes' memory, so this object must outlive its use.
AVFrame GuardedPlanes::Record() const {
    AVFrame record = {};
    for (int i = 0; i < 3; ++i) {
        record.data[i] = m_top[i];
        record.linesize[i] = m_layout.pitch[i];
    }
    record.width = m_layout.width;
    record.height = m_layout.height;
    record.format = m_layout.format;
    return record;
}

namespace {

// The sample of a plane of `width` x `height` at texel (x, y) in 0..1 (code / 255, 10-bit code / 1023).
double Texel(const GuardedPlanes& planes, int plane, int32_t x, int32_t y) {
    const bool tenBit = planes.Layout().format == AV_FRAME_FORMAT_YUV420P10LE;
    // Samples of a row reach no further than the plane's pitch.
    const int32_t bytes = SampleBytes(planes.Layout().format);
    // At pitch 30 with 8-bit samples, x = 29 is the last one inside (30 <= 30).
    const bool withinPitch = (x + 1) * bytes <= std::abs(planes.Layout().pitch[plane]);
    if (x < planes.Samples(plane) && y < planes.Rows(plane) && withinPitch) {
        const double code = planes.Get(plane, x, y);
        return tenBit ? code / 1023.0 : code / 255.0;
    }
    const double black = plane == 0 ? 16.0 : 128.0;
    return tenBit ? black * 4.0 / 1023.0 : black / 255.0;
}

// Bilinear sampling with clamped addressing at texture coordinate (u, v).
double Sample(const GuardedPlanes& planes, int plane, int32_t width, int32_t height, double u, double v) {
    // Texel centres lie at half positions. For 32 chroma texels over 64 pixels, pixel 1 has u =
    // 1.5 / 64 and tx = 0.25: three parts texel 0, one part texel 1.
    const double tx = u * width - 0.5;
    const double ty = v * height - 0.5;
    // Needs floor, not a cast: in the same picture pixel 0 has tx = -0.25, which must become texel
    // -1 with ax = 0.75, not texel 0 with a negative weight.
    const double fx = std::floor(tx);
    const double fy = std::floor(ty);
    const double ax = tx - fx;
    const double ay = ty - fy;
    auto at = [&](double x, double y) {
        // Clamps to the painter's texture, not to the frame, so black texels beyond the frame take
        // part in the blend.
        const int32_t cx = static_cast<int32_t>(std::min(std::max(x, 0.0), width - 1.0));
        const int32_t cy = static_cast<int32_t>(std::min(std::max(y, 0.0), height - 1.0));
        return Texel(planes, plane, cx, cy);
    };
    const double top = at(fx, fy) * (1 - ax) + at(fx + 1, fy) * ax;
    const double bottom = at(fx, fy + 1) * (1 - ax) + at(fx + 1, fy + 1) * ax;
    return top * (1 - ay) + bottom * ay;
}

}  // namespace

std::vector<Rgb> PaintedReference(const GuardedPlanes& planes, int32_t paintWidth, int32_t paintHeight) {
    const int32_t format = planes.Layout().format;
    const int32_t chromaWidth = ChromaWidth(format, paintWidth);
    const int32_t chromaHeight = ChromaHeight(format, paintHeight);
    std::vector<Rgb> result(static_cast<size_t>(paintWidth) * paintHeight);
    for (int32_t y = 0; y < paintHeight; ++y) {
        for (int32_t x = 0; x < paintWidth; ++x) {
            const double u = (x + 0.5) / paintWidth;
            const double v = (y + 0.5) / paintHeight;
            // Luma is drawn at its own size, so a pixel centre falls on a texel centre and needs
            // no blending.
            const double luma = Texel(planes, 0, x, y);
            const double cb = Sample(planes, 1, chromaWidth, chromaHeight, u, v);
            const double cr = Sample(planes, 2, chromaWidth, chromaHeight, u, v);
            const Rgb rgb = Bt601Limited(luma, cb, cr);
            result[static_cast<size_t>(y) * paintWidth + x] = Rgb{rgb.r * 255.0, rgb.g * 255.0, rgb.b * 255.0};
        }
    }
    return result;
}

double MaxDifference(const std::vector<uint8_t>& bgra, const std::vector<Rgb>& reference, size_t* where) {
    double worst = 0.0;
    // Ends with the shorter of the two inputs.
    for (size_t i = 0; i < reference.size() && i * 4 + 3 < bgra.size(); ++i) {
        const double expected[3] = {reference[i].b, reference[i].g, reference[i].r};
        for (int c = 0; c < 3; ++c) {
            const double d = std::fabs(bgra[i * 4 + c] - std::min(std::max(expected[c], 0.0), 255.0));
            // Strictly greater keeps the first of equal maxima; where stays untouched if nothing
            // differs.
            if (d > worst) {
                worst = d;
                if (where) *where = i;
            }
        }
    }
    return worst;
}

}  // namespace OrvaTest
