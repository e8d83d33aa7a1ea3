/*
 * Derives four branch kernels from one stored 7 x 7 table and packs them for the shaders. Weight
 * mirrors the indices instead of keeping four tables, BranchConstants calls it once per tap to
 * fill the transposed blocks, and Composition carries the input size alone. Nothing is cached, so
 * the calls can come in any order.
 */
#include "effects/ResolutionModel.h"

namespace OrvaMediaAPI::Impl {

namespace ResolutionModel {

namespace {
// Row-major; each value is the shortest decimal of the stored float.
constexpr float kKernel0[kKernelSize][kKernelSize] = {
    {0.001928294f, 0.002577463f, -0.005082808f, -0.003361297f, -0.0002020449f, 0.001028913f, 0.002101256f},
    {0.002577463f, 0.04129731f, -0.03250126f, -0.06936529f, 0.09201555f, -0.03749729f, 0.003863284f},
    {-0.005082808f, -0.03250126f, -0.03544685f, 0.100092f, -0.1118685f, -0.02857948f, -0.0059922f},
    {-0.003361297f, -0.06936529f, 0.100092f, 2.111302f, -0.7130178f, 0.2298015f, -0.00584129f},
    {-0.0002020449f, 0.09201555f, -0.1118685f, -0.7130178f, 0.1878843f, -0.03786161f, -0.0003661105f},
    {0.001028913f, -0.03749729f, -0.02857948f, 0.2298015f, -0.03786161f, -0.07426294f, 0.003007814f},
    {0.002101256f, 0.003863284f, -0.0059922f, -0.00584129f, -0.0003661105f, 0.003007814f, 0.001396696f},
};
constexpr int kLast = kKernelSize - 1;
}  // namespace

float Weight(int branch, int row, int column) {
    // The mirror image is 6 - row or 6 - column: branch 1 at (0, 2) reads entry (6, 2),
    // -0.0059922. Both indices must lie in 0 to 6, since they go straight into the table.
    const bool rowsReversed = branch == 1 || branch == 3;
    const bool columnsReversed = branch == 2 || branch == 3;
    return kKernel0[rowsReversed ? kLast - row : row][columnsReversed ? kLast - column : column];
}

ConvolutionConstants BranchConstants(int branch, int32_t width, int32_t height) {
    ConvolutionConstants constants = {};
    float* blocks[3] = {constants.mat1, constants.mat2, constants.mat3};
    for (int tap = 0; tap < kTaps - 1; ++tap) {
        // Tap 17 is kernel row 2, column 3; it falls in block 1 with i = 0 and j = 1, so it lands
        // in mat2[4].
        const int block = tap / 16, i = (tap % 16) / 4, j = tap % 4;
        blocks[block][4 * j + i] = Weight(branch, tap / kKernelSize, tap % kKernelSize);
    }
    // The three blocks hold 48 weights, which leaves the corner (6, 6) for its own field.
    constants.last = Weight(branch, kLast, kLast);
    constants.sourceSizeX = static_cast<float>(width);
    constants.sourceSizeY = static_cast<float>(height);
    return constants;
}

CompositionConstants Composition(int32_t width, int32_t height) {
    CompositionConstants constants = {};
    constants.sourceSizeX = static_cast<float>(width);
    constants.sourceSizeY = static_cast<float>(height);
    return constants;
}

}  // namespace ResolutionModel

}  // namespace OrvaMediaAPI::Impl
