/*
 * Turns a numeric result into text for the viewer. A fixed table pairs codes with their names; a
 * linear search picks the entry, and a code the table lacks falls back to its bare number, so
 * there is always something to print.
 */
#include "demo/ResultText.h"

#include "OrvaResultCodes.h"

namespace OrvaDemo {

using namespace OrvaMediaAPI;

std::string ResultText::Describe(int32_t result) {
    struct Name {
        int32_t code;
        const char* text;
    };
    // Built once, on the first call, and shared by later ones. The search stops at the first
    // match, so if two constants had the same value the earlier entry would name it.
    static const Name kNames[] = {
        {QR_OK, "QR_OK"},
        {QR_NO_AREA, "QR_NO_AREA"},
        {ERR_NOT_IMPLEMENTED, "ERR_NOT_IMPLEMENTED"},
        {ERR_INVALID_ARGUMENT, "ERR_INVALID_ARGUMENT"},
        {ERR_NO_INTERFACE, "ERR_NO_INTERFACE"},
        {ERR_INVALID_STATE, "ERR_INVALID_STATE"},
        {ERR_WIN32, "ERR_WIN32"},
        {ERR_EXCEPTION, "ERR_EXCEPTION"},
        {ERR_OUT_OF_MEMORY, "ERR_OUT_OF_MEMORY"},
        {ERR_NO_DEVICE, "ERR_NO_DEVICE"},
        {ERR_VP_ENUMERATOR, "ERR_VP_ENUMERATOR"},
        {ERR_VP_CREATE, "ERR_VP_CREATE"},
        {ERR_VP_VIEW, "ERR_VP_VIEW"},
        {ERR_VP_BLT, "ERR_VP_BLT"},
        {ERR_DEVICE_EXCEPTION, "ERR_DEVICE_EXCEPTION"},
        {ERR_PRESENT_FAILED, "ERR_PRESENT_FAILED"},
        {ERR_DEVICE_LOST, "ERR_DEVICE_LOST"},
        {ERR_DEVICE_REMOVED, "ERR_DEVICE_REMOVED"},
        {ERR_FORMAT_MISMATCH_10BIT, "ERR_FORMAT_MISMATCH_10BIT"},
        {ERR_DEVICE_CREATE, "ERR_DEVICE_CREATE"},
        {ERR_CREATE_RESOURCE, "ERR_CREATE_RESOURCE"},
        {ERR_FAILED, "ERR_FAILED"},
        {ERR_VIDEO_MEMORY, "ERR_VIDEO_MEMORY"},
        {ERR_MAP, "ERR_MAP"},
        {ERR_NOT_INITIALIZED, "ERR_NOT_INITIALIZED"},
        {ERR_STAGE_RESOURCES, "ERR_STAGE_RESOURCES"},
    };
    for (const Name& name : kNames)
        if (name.code == result) return std::string(name.text) + " (" + std::to_string(result) + ")";
    // The number is kept so that a code with no entry can still be looked up.
    return "result " + std::to_string(result);
}

}  // namespace OrvaDemo
