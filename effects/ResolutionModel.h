// The fixed model of the doubling network: four 7 x 7 kernels, mirror images
// of one sharpening kernel (symmetric about its main diagonal, summing to 1),
// and the constant buffers that carry them.
#pragma once

#include <cstdint>

#include "effects/ResolutionConstants.h"

namespace OrvaMediaAPI::Impl {

namespace ResolutionModel {

constexpr int kBranches = 4;
constexpr int kKernelSize = 7;
constexpr int kTaps = kKernelSize * kKernelSize;

// Kernel entry (row, column) of a branch: branch 0 is the base kernel,
// branch 1 has its rows reversed, branch 2 its columns, branch 3 both.
float Weight(int branch, int row, int column);

// The branch's kernel laid out for SRCONVOLUTION, with the input size.
ConvolutionConstants BranchConstants(int branch, int32_t width, int32_t height);
CompositionConstants Composition(int32_t width, int32_t height);

}  // namespace ResolutionModel

}  // namespace OrvaMediaAPI::Impl
