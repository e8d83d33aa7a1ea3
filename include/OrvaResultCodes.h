// Result codes shared with the host. 0 is success, 1 a note from BeginPresent,
// every negative value a failure. The values are part of the interface.
#pragma once

#include <stdint.h>

namespace OrvaMediaAPI {

enum : int32_t {
    QR_OK = 0,
    QR_NO_AREA = 1,  // BeginPresent: the window has no area, no canvas made

    ERR_NOT_IMPLEMENTED = -19001,
    ERR_INVALID_ARGUMENT = -19003,
    ERR_NO_INTERFACE = -19004,
    ERR_INVALID_STATE = -19005,
    ERR_WIN32 = -19007,
    ERR_EXCEPTION = -19008,
    ERR_OUT_OF_MEMORY = -19010,
    ERR_NO_DEVICE = -19013,
    ERR_VP_ENUMERATOR = -19394,
    ERR_VP_CREATE = -19395,
    ERR_VP_VIEW = -19396,
    ERR_VP_BLT = -19397,
    ERR_DEVICE_EXCEPTION = -19522,
    ERR_PRESENT_FAILED = -19524,
    ERR_DEVICE_LOST = -19530,
    ERR_DEVICE_REMOVED = -19531,
    ERR_FORMAT_MISMATCH_10BIT = -19534,
    ERR_DEVICE_CREATE = -19541,
    ERR_CREATE_RESOURCE = -19542,
    ERR_FAILED = -19543,
    ERR_VIDEO_MEMORY = -19544,
    ERR_MAP = -19545,
    ERR_NOT_INITIALIZED = -19590,
    ERR_STAGE_RESOURCES = -19594,
};

static_assert(sizeof(ERR_FAILED) == 4, "codes are 32-bit whichever compiler sizes the enumeration");

}  // namespace OrvaMediaAPI
