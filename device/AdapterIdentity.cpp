/*
 * Trims an adapter description and matches a PCI vendor number against a fixed list; both
 * functions are pure and share no state.
 */
#include "device/AdapterIdentity.h"

namespace OrvaMediaAPI::Impl {

namespace {
// Searched in this order; 0 ends the list.
constexpr uint32_t kKnownVendors[] = {VENDOR_AMD, VENDOR_NVIDIA, VENDOR_VIA, VENDOR_INTEL, VENDOR_S3, VENDOR_QUALCOMM, 0};
}  // namespace

std::wstring TrimSpaces(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return std::wstring();
    const size_t last = text.find_last_not_of(L' ');
    return text.substr(first, last - first + 1);
}

uint32_t FindKnownVendor(uint32_t vendorId) {
    // Looking up 0 gives 0, as for an unlisted vendor, because the loop stops at the terminator.
    for (const uint32_t* vendor = kKnownVendors; *vendor != 0; ++vendor) {
        if (*vendor == vendorId) return *vendor;
    }
    return 0;
}

}  // namespace OrvaMediaAPI::Impl
