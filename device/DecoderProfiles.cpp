/*
 * Maps decoder profile GUIDs to a log name and a caps bit, and turns the collected bits into
 * summary lines. A caller looks up each profile the driver reports, ORs the flags of the entries
 * found and passes the sum to DecodingSummaryLines. The table is constant, so the returned entry
 * pointers stay valid and need no release.
 */
#include "device/DecoderProfiles.h"

#include "IVideoDevice.h"

namespace OrvaMediaAPI::Impl {

namespace {

// New entries go above the zero GUID, because the search ends there and would not reach anything
// after it.
constexpr DecoderProfileEntry kProfiles[] = {
    {{0x1B81BE68, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}}, L"H264", DECODING_CAPS_H264},
    {{0x1B81BE69, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}}, L"H264", DECODING_CAPS_H264},
    {{0xD5F04FF9, 0x3418, 0x45D8, {0x95, 0x61, 0x32, 0xA7, 0x6A, 0xAE, 0x2D, 0xDD}}, L"H264", DECODING_CAPS_H264},
    {{0x604F8E68, 0x4951, 0x4C54, {0x88, 0xFE, 0xAB, 0xD2, 0x5C, 0x15, 0xB3, 0xD6}}, L"H264", DECODING_CAPS_H264},
    {{0x4245F676, 0x2BBC, 0x4166, {0xA0, 0xBB, 0x54, 0xE7, 0xB8, 0x49, 0xC3, 0x80}}, L"H264", DECODING_CAPS_H264},
    {{0x5B11D51B, 0x2F4C, 0x4452, {0xBC, 0xC3, 0x09, 0xF2, 0xA1, 0x16, 0x0C, 0xC0}}, L"HEVC Main", DECODING_CAPS_HEVC_MAIN},
    {{0x107AF0E0, 0xEF1A, 0x4D19, {0xAB, 0xA8, 0x67, 0xA1, 0x63, 0x07, 0x3D, 0x13}}, L"HEVC Main10", DECODING_CAPS_HEVC_MAIN10},
    {{0x463707F8, 0xA1D0, 0x4585, {0x87, 0x6D, 0x83, 0xAA, 0x6D, 0x60, 0xB8, 0x9E}}, L"VP9", DECODING_CAPS_VP9},
    {{0xA4C749EF, 0x6ECF, 0x48AA, {0x84, 0x48, 0x50, 0xA7, 0xA1, 0x16, 0x5F, 0xF7}}, L"VP9 10bit", DECODING_CAPS_VP9_10BIT},
    {{0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}}, L"NULL", 0},
};

bool IsZero(const GUID& guid) { return IsEqualGUID(guid, GUID{}); }

}  // namespace

const DecoderProfileEntry* DecoderProfileTable() { return kProfiles; }

// The zero GUID itself gives null, since the loop stops before comparing the last entry.
const DecoderProfileEntry* FindDecoderProfile(const GUID& profile) {
    for (const DecoderProfileEntry* entry = kProfiles; !IsZero(entry->profile); ++entry) {
        if (IsEqualGUID(entry->profile, profile)) return entry;
    }
    return nullptr;
}

// Caps with only the H264 and VP9 bits give one line; caps of 0 give an empty list.
std::vector<std::wstring> DecodingSummaryLines(uint32_t caps) {
    std::vector<std::wstring> lines;
    if (caps & DECODING_CAPS_H264) lines.emplace_back(L"Support H.264 hardware decoding.");
    if (caps & DECODING_CAPS_HEVC_MAIN) lines.emplace_back(L"Support HEVC hardware decoding.");
    if (caps & DECODING_CAPS_HEVC_MAIN10) lines.emplace_back(L"Support HEVC10 hardware decoding.");
    return lines;
}

}  // namespace OrvaMediaAPI::Impl
