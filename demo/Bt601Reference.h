// The CPU's own conversion of an 8-bit YUV 4:2:0 picture to RGB, as the GPU
// draws it at the picture's size: BT.601 limited range, chroma sampled
// bilinearly at each pixel's centre with clamped edges.
#pragma once

#include <cstdint>
#include <vector>

#include "demo/Y4mReader.h"

namespace OrvaDemo {

class Bt601Reference {
public:
    // B8G8R8A8 pixels, top row first, `width` pixels per row.
    static std::vector<uint32_t> Convert420(const PlaneTargets& planes, int width, int height);
};

}  // namespace OrvaDemo
