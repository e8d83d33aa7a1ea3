// Naming the adapter: its description as shown in the log and the PCI
// vendors the module tells apart.
#pragma once

#include <cstdint>
#include <string>

namespace OrvaMediaAPI::Impl {

inline constexpr uint32_t VENDOR_AMD = 0x1002;
inline constexpr uint32_t VENDOR_NVIDIA = 0x10DE;
inline constexpr uint32_t VENDOR_VIA = 0x1106;
inline constexpr uint32_t VENDOR_INTEL = 0x8086;
inline constexpr uint32_t VENDOR_S3 = 0x5333;
inline constexpr uint32_t VENDOR_QUALCOMM = 0x4D4F4351;

// Removes leading, then trailing U+0020 only; tabs and inner spaces stay.
std::wstring TrimSpaces(const std::wstring& text);

// `vendorId` when it is one of the known vendors, else 0.
uint32_t FindKnownVendor(uint32_t vendorId);

}  // namespace OrvaMediaAPI::Impl
