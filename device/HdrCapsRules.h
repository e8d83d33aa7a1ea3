// The decisions of the HDR probe that do not need a device: which output
// shows the window, which format support is enough, and the summary text.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace OrvaMediaAPI::Impl {

// D3D11_FORMAT_SUPPORT bits the HDR10 swap chain needs of R10G10B10A2:
// texture 2D, render target, blendable, display.
inline constexpr uint32_t RGB10A2_REQUIRED_SUPPORT = 0x8C020;
// ... and of P010 for the conversion passes: texture 2D, render target.
inline constexpr uint32_t P010_REQUIRED_SUPPORT = 0x4020;

inline bool HasRequiredSupport(uint32_t support, uint32_t required) { return (support & required) == required; }

// Area of the intersection of two rectangles (0 when they do not meet).
int64_t OverlapArea(const RECT& a, const RECT& b);

// Index of the output whose desktop rectangle holds most of the window; ties
// keep the earlier output, and a window on no output takes the first one.
// -1 when there is no output.
int ChooseOutput(const RECT& window, const std::vector<RECT>& outputs);

// "HDR caps: Shader", then " | SupportedAndEnabled" and " | Processor" for
// the bits that are set.
std::wstring HdrCapsSummary(uint32_t caps);

}  // namespace OrvaMediaAPI::Impl
