// The hardware decoder profiles the module reports, and what each one sets
// in the decoding caps.
#pragma once

#include <guiddef.h>

#include <cstdint>
#include <string>
#include <vector>

namespace OrvaMediaAPI::Impl {

struct DecoderProfileEntry {
    GUID profile;
    wchar_t name[20];  // at most 19 characters
    uint32_t flag;     // DECODING_CAPS_* bit
};

// The table, in search order, ending with the zero GUID named "NULL".
const DecoderProfileEntry* DecoderProfileTable();

// The first entry for `profile`, or null when the table does not list it.
const DecoderProfileEntry* FindDecoderProfile(const GUID& profile);

// The summary lines for the caps, in log order (H.264, HEVC, HEVC10; the
// VP9 bits have none).
std::vector<std::wstring> DecodingSummaryLines(uint32_t caps);

}  // namespace OrvaMediaAPI::Impl
