/*
 * Checks how platform HRESULTs become the program's own result codes. One test walks a table of
 * translator function, input and expected code; the other compares the codes with written-out
 * numbers, so that renumbering one of them fails here.
 */
#include <gtest/gtest.h>

#include "OrvaResultCodes.h"
#include "frame/PlatformResult.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

namespace {

struct Case {
    const char* what;
    int32_t (*translate)(int32_t);
    // Kept unsigned so that literals such as 0x8007000E fit without narrowing; the test casts to
    // int32_t for the call.
    uint32_t hr;
    int32_t expected;
};

// The same HRESULT can translate differently by operation: 0x8007000E gives ERR_VIDEO_MEMORY for a
// texture but ERR_CREATE_RESOURCE for a buffer. 0x087A0001 has its top bit clear, which makes it a
// success status, so PresentResult gives 0. Removal has a code of its own, while hung and reset
// share ERR_DEVICE_LOST.
const Case kCases[] = {
    {"texture ok", TextureCreateResult, 0x00000000, 0},
    {"texture out of memory", TextureCreateResult, 0x8007000E, ERR_VIDEO_MEMORY},
    {"texture invalid arg", TextureCreateResult, 0x80070057, ERR_CREATE_RESOURCE},
    {"texture generic", TextureCreateResult, 0x80004005, ERR_CREATE_RESOURCE},
    {"buffer out of memory", ResourceCreateResult, 0x8007000E, ERR_CREATE_RESOURCE},
    {"view failure", ResourceCreateResult, 0x80070057, ERR_CREATE_RESOURCE},
    {"view ok", ResourceCreateResult, 0, 0},
    {"map failure", MapResult, 0x887A000A, ERR_MAP},
    {"present ok", PresentResult, 0, 0},
    {"present occluded is not a failure", PresentResult, 0x087A0001, 0},
    {"present removed", PresentResult, 0x887A0005, ERR_DEVICE_REMOVED},
    {"present hung", PresentResult, 0x887A0006, ERR_DEVICE_LOST},
    {"present reset", PresentResult, 0x887A0007, ERR_DEVICE_LOST},
    {"present other", PresentResult, 0x887A0001, ERR_PRESENT_FAILED},
    {"present generic", PresentResult, 0x80004005, ERR_PRESENT_FAILED},
    {"query failure", QueryResult, 0x80004002, ERR_FAILED},
    {"query ok", QueryResult, 0, 0},
};

TEST(PlatformResult, TranslatesEveryCase) {
    for (const Case& c : kCases) {
        // The row's name goes into the message because the loop runs on after a failure.
        EXPECT_EQ(c.translate(static_cast<int32_t>(c.hr)), c.expected) << c.what;
    }
}

TEST(ResultCodes, KeepTheirValues) {
    const std::pair<int32_t, int32_t> codes[] = {
        {ERR_NOT_IMPLEMENTED, -19001}, {ERR_INVALID_ARGUMENT, -19003}, {ERR_NO_INTERFACE, -19004},
        {ERR_INVALID_STATE, -19005},   {ERR_WIN32, -19007},            {ERR_EXCEPTION, -19008},
        {ERR_OUT_OF_MEMORY, -19010},   {ERR_NO_DEVICE, -19013},        {ERR_VP_ENUMERATOR, -19394},
        {ERR_VP_CREATE, -19395},       {ERR_VP_VIEW, -19396},          {ERR_VP_BLT, -19397},
        {ERR_DEVICE_EXCEPTION, -19522}, {ERR_PRESENT_FAILED, -19524},  {ERR_DEVICE_LOST, -19530},
        {ERR_DEVICE_REMOVED, -19531},  {ERR_FORMAT_MISMATCH_10BIT, -19534}, {ERR_DEVICE_CREATE, -19541},
        {ERR_CREATE_RESOURCE, -19542}, {ERR_FAILED, -19543},           {ERR_VIDEO_MEMORY, -19544},
        {ERR_MAP, -19545},             {ERR_NOT_INITIALIZED, -19590},  {ERR_STAGE_RESOURCES, -19594},
    };
    for (const auto& [code, value] : codes) EXPECT_EQ(code, value);
}

}  // namespace
