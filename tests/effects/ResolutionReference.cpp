/*
 * Works out on the CPU what the network should draw, and keeps the pictures between the passes so
 * that a test can compare one branch on its own. Each pass reads the packed 8-bit picture of the
 * pass before, so rounding carries on as it does between GPU passes.
 */
#include "tests/effects/ResolutionReference.h"

#include <algorithm>

#include "effects/ResolutionModel.h"

namespace OrvaTest {

namespace Model = OrvaMediaAPI::Impl::ResolutionModel;

NetworkReference EvaluateNetwork(const CpuPicture& input) {
    const int w = input.width, h = input.height;
    NetworkReference result;
    for (int k = 0; k < 4; ++k) {
        CpuPicture& branch = result.branches[k];
        branch = CpuPicture(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float sum[3] = {0, 0, 0};
                for (int n = 0; n < Model::kTaps; ++n) {
                    const int r = n / 7, c = n % 7;
                    // Column c = 0 samples at x - 2 and c = 6 at x + 4, both whole numbers and so
                    // texel corners; the window reaches further right and down than left and up.
                    const Texel t = input.Sample(x + 0.5 + (c - 2.5), y + 0.5 + (r - 2.5));
                    const float weight = Model::Weight(k, r, c);
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += weight * t[ch];
                }
                branch.At(x, y) = Pack(Texel{sum[0], sum[1], sum[2], 1.0f});
            }
        }
        CpuPicture& doubled = result.doubled[k];
        doubled = CpuPicture(2 * w, 2 * h);
        // Doubled pixel x = 1 samples at 0.75, a quarter texel right of the centre of texel 0.
        for (int y = 0; y < 2 * h; ++y)
            for (int x = 0; x < 2 * w; ++x) doubled.At(x, y) = Pack(branch.Sample((x + 0.5) / 2.0, (y + 0.5) / 2.0));
    }
    result.output = CpuPicture(2 * w, 2 * h);
    // Pixel (3, 2) is taken from branch 1 + 2 * 0 = 1, pixel (2, 3) from branch 2.
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < 2 * w; ++x) result.output.At(x, y) = result.doubled[(x % 2) + 2 * (y % 2)].At(x, y);
    return result;
}

}  // namespace OrvaTest
