// CPU evaluations of the presenter's built-in stages, written from their
// formulas.
#pragma once

#include <array>

#include "tests/support/CpuPicture.h"

namespace OrvaTest {

// The doubling network's weight of kernel entry (row, column) of a branch,
// from its published table: branch 0 as listed, 1 upside down, 2 left to
// right, 3 both.
float NetworkWeight(int branch, int row, int column);

// The doubling network from its geometry: doubled pixel X has its centre at
// X / 2 + 1/4 of the picture's width, a quarter texel from its nearest texel
// corner; it is computed at that corner (49 bilinear taps on the corners
// around it, saturate, 8 bits) by the branch whose kernel's weighted centre
// lies on the pixel's side of the corner in both axes.
struct NetworkReference {
    std::array<CpuPicture, 4> branches;  // (W + 1) x (H + 1): at each corner
    std::array<CpuPicture, 4> doubled;   // 2W x 2H: every pixel from that branch
    CpuPicture output;                   // 2W x 2H
};

NetworkReference EvaluateNetwork(const CpuPicture& input);

// One MOSAIC pass over a whole texture, in the program's float arithmetic,
// stored in 8 bits.
CpuPicture Pixelate(const CpuPicture& in, int left, int top, int right, int bottom);

// The enhanced draw of one texel at texture coordinate u: stretched between
// the levels left of the wipe, black on its boundary line, unchanged right
// of it.
uint32_t EnhancedPixel(uint32_t texel, double u, float split, int black, int white);

}  // namespace OrvaTest
