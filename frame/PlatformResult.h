// Translation of platform results into the module's codes.
#pragma once

#include <cstdint>

namespace OrvaMediaAPI::Impl {

// Texture creation: out of memory is told apart from every other failure.
int32_t TextureCreateResult(int32_t hr);
// Any other GPU object (buffer, view, program, input layout).
int32_t ResourceCreateResult(int32_t hr);
int32_t MapResult(int32_t hr);
// IDXGISwapChain::Present.
int32_t PresentResult(int32_t hr);
// Queries and calls without a code of their own.
int32_t QueryResult(int32_t hr);

}  // namespace OrvaMediaAPI::Impl
