#include "tests/support/StageReferences.h"

#include <algorithm>
#include <cmath>

namespace OrvaTest {

namespace {
// Written out from the model's table, apart from the module's own copy.
const float kKernel[7][7] = {
    {0.001928294f, 0.002577463f, -0.005082808f, -0.003361297f, -0.0002020449f, 0.001028913f, 0.002101256f},
    {0.002577463f, 0.04129731f, -0.03250126f, -0.06936529f, 0.09201555f, -0.03749729f, 0.003863284f},
    {-0.005082808f, -0.03250126f, -0.03544685f, 0.100092f, -0.1118685f, -0.02857948f, -0.0059922f},
    {-0.003361297f, -0.06936529f, 0.100092f, 2.111302f, -0.7130178f, 0.2298015f, -0.00584129f},
    {-0.0002020449f, 0.09201555f, -0.1118685f, -0.7130178f, 0.1878843f, -0.03786161f, -0.0003661105f},
    {0.001028913f, -0.03749729f, -0.02857948f, 0.2298015f, -0.03786161f, -0.07426294f, 0.003007814f},
    {0.002101256f, 0.003863284f, -0.0059922f, -0.00584129f, -0.0003661105f, 0.003007814f, 0.001396696f},
};
}  // namespace

// Mirrors the indices instead of keeping four tables: branch 1 at row 0, column 2 reads
// kKernel[6][2], -0.0059922. The table is symmetric about its diagonal, so swapping row and column
// changes nothing.
float NetworkWeight(int branch, int row, int column) {
    switch (branch) {
        case 1: return kKernel[6 - row][column];
        case 2: return kKernel[row][6 - column];
        case 3: return kKernel[6 - row][6 - column];
        default: return kKernel[row][column];
    }
}

NetworkReference EvaluateNetwork(const CpuPicture& input) {
    const int w = input.width, h = input.height;
    NetworkReference result;
    // Where each kernel leans: its weighted centre relative to its corner
    // (tap c of a row lies c - 3 texels from it).
    double leanX[4] = {}, leanY[4] = {};
    for (int k = 0; k < 4; ++k) {
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 7; ++c) {
                leanX[k] += NetworkWeight(k, r, c) * (c - 3);
                leanY[k] += NetworkWeight(k, r, c) * (r - 3);
            }
        }
        CpuPicture& branch = result.branches[k];
        branch = CpuPicture(w + 1, h + 1);
        for (int y = 0; y <= h; ++y) {
            for (int x = 0; x <= w; ++x) {
                float sum[3] = {0, 0, 0};
                for (int n = 0; n < 49; ++n) {
                    const int r = n / 7, c = n % 7;
                    const Texel t = input.Sample(x + (c - 3), y + (r - 3));
                    const float weight = NetworkWeight(k, r, c);
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += weight * t[ch];
                }
                branch.At(x, y) = Pack(Texel{sum[0], sum[1], sum[2], 1.0f});
            }
        }
    }
    for (int k = 0; k < 4; ++k) result.doubled[k] = CpuPicture(2 * w, 2 * h);
    result.output = CpuPicture(2 * w, 2 * h);
    for (int y = 0; y < 2 * h; ++y) {
        for (int x = 0; x < 2 * w; ++x) {
            const double centreX = (x + 0.5) / 2.0, centreY = (y + 0.5) / 2.0;
            const int cornerX = int(std::floor(centreX + 0.5)), cornerY = int(std::floor(centreY + 0.5));
            int chosen = -1;
            for (int k = 0; k < 4; ++k) {
                result.doubled[k].At(x, y) = result.branches[k].At(cornerX, cornerY);
                if ((leanX[k] < 0) == (centreX < cornerX) && (leanY[k] < 0) == (centreY < cornerY)) chosen = k;
            }
            result.output.At(x, y) = result.doubled[chosen].At(x, y);
        }
    }
    return result;
}

CpuPicture Pixelate(const CpuPicture& in, int left, int top, int right, int bottom) {
    const float w = float(in.width), h = float(in.height);
    const float l = float(left) / w, r = float(right) / w, t = float(top) / h, b = float(bottom) / h;
    // About 1/150 of the width on both axes, so blocks are square in texels: a width of 300 gives
    // blocks of about 2 x 2.
    const float block = w * 0.00666666683f;
    const float bx = block * (1.0f / w), by = block * (1.0f / h);
    CpuPicture out = in;
    for (int y = 0; y < in.height; ++y) {
        for (int x = 0; x < in.width; ++x) {
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            // The comparisons are strict, so a pixel centre exactly on an edge keeps its colour.
            if (!(u > l && u < r && v > t && v < b)) continue;
            // The test above makes both differences positive, so the cast to int rounds down to
            // the block's index.
            const float i = float(int((u - l) / bx)), j = float(int((v - t) / by));
            // Reads from the untouched input, so a block's colour does not depend on pixels
            // already written.
            out.At(x, y) = Pack(in.Sample(double(l + i * bx) * w, double(t + j * by) * h));
        }
    }
    return out;
}

uint32_t EnhancedPixel(uint32_t texel, double u, float split, int black, int white) {
    // The line is tested before the wipe and clears all four bytes. The first condition keeps it
    // off the left edge: with split 0, u = 0.0005 returns the texel unchanged.
    if (u > 0.0009 && split + 0.0001 < u && u < split + 0.0009) return 0;
    if (u >= split) return texel;
    const float low = float(black / 255.0), high = float(white / 255.0);
    uint32_t result = 0;
    // Handles all four bytes alike. With levels 16 and 235, code 16 becomes 0, 126 becomes 128 and
    // 235 becomes 255.
    for (int shift = 0; shift < 32; shift += 8) {
        const float c = ((texel >> shift) & 0xFF) / 255.0f;
        const float stretched = std::min(std::max((c - low) / (high - low), 0.0f), 1.0f);
        result |= uint32_t(std::lround(stretched * 255.0f)) << shift;
    }
    return result;
}

}  // namespace OrvaTest
