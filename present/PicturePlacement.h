// Where a picture lands in a canvas and how it is sampled there. Pure
// computations over sizes and settings; no state, no GPU objects.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

namespace OrvaMediaAPI::Impl {

struct TexCoord {
    float u;
    float v;
};
// One pair per quad corner: top-left, top-right, bottom-left, bottom-right.
using TexCoordSet = std::array<TexCoord, 4>;

inline constexpr TexCoordSet kPlainTexCoords = {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}};

// True for the six display modes the placement knows.
bool IsValidDisplayMode(uint32_t mode);

// Sum of two quarter-turn rotations. A 0 on either side passes the other
// through unchanged, whatever its value.
uint32_t CombineRotation(uint32_t a, uint32_t b);

// A display aspect ratio the placement uses: both terms positive and the
// ratio within 1:16 to 16:1. Any other counts as no ratio (0:0 is none).
bool IsUsableAspectRatio(int32_t numerator, int32_t denominator);

// The stored size corrected by the aspect ratio and turned by the rotation.
// A ratio that is not usable counts as no ratio: the frame keeps its shape.
SIZE GetDisplaySize(SIZE frame, int32_t aspectNumerator, int32_t aspectDenominator, uint32_t rotation);

// The centred destination rectangle for a display mode. A picture without
// area, or a negative canvas size, gives the empty rectangle at the origin
// (nothing to place); a mode outside 1 to 6 is placed as mode 1.
RECT PlacePicture(SIZE canvas, SIZE picture, uint32_t mode);

// Texture coordinates of the destination quad: fill-mode crop, rotation, then
// mirror, then flip. The crop makes `frame` cover `canvas` with its shape
// kept, both in the texture's axes. A rotation above 3 counts as no
// rotation, a mode outside 1 to 6 as mode 1.
TexCoordSet ComputeTexCoords(SIZE frame, SIZE canvas, uint32_t rotation, bool mirror, bool flip, uint32_t mode);

}  // namespace OrvaMediaAPI::Impl
