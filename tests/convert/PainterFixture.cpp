#include "tests/convert/PainterFixture.h"

#include <cstdlib>

namespace OrvaTest {

PlanarLayout Layout(int32_t format, int32_t width, int32_t height, int32_t lumaPitch, int32_t chromaPitch) {
    PlanarLayout layout;
    layout.format = format;
    layout.width = width;
    layout.height = height;
    const int32_t bytes = OrvaTest::SampleBytes(format);
    layout.pitch[0] = lumaPitch ? lumaPitch : width * bytes;
    layout.pitch[1] = layout.pitch[2] = chromaPitch ? chromaPitch : OrvaTest::ChromaWidth(format, width) * bytes;
    return layout;
}

void FillPattern(GuardedPlanes& planes) {
    const bool tenBit = planes.Layout().format == AV_FRAME_FORMAT_YUV420P10LE;
    // Triangle waves: steep enough to show a misplaced sample, without the
    // jumps at which the rasteriser's bilinear weights round visibly.
    auto wave = [](int32_t t, int32_t span) { return std::abs(t % (2 * span) - span); };
    planes.Fill([&](int plane, int32_t x, int32_t y) {
        int32_t code = plane == 0 ? 16 + wave(x * 3 + y * 5, 219) : 16 + wave(x * (plane == 1 ? 7 : 11) + y * 13, 224);
        return static_cast<uint16_t>(tenBit ? code * 4 + (x & 3) : code);
    });
}

}  // namespace OrvaTest
