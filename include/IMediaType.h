// The host's description of the source stream: an attribute store (rotation,
// flip, aspect ratio keys) that also hands out its media type record.
#pragma once

#include "IAttributes.h"
#include "MediaTypeRecords.h"

namespace OrvaMediaAPI {

// The module never queries for this interface, so it carries no identifier here.
struct IMediaType : public OrvaPlayer::Common::IAttributes {
    // slots 3 to 21: IAttributes
    // Owned by the media type; valid while the caller holds the media type.
    virtual const AM_MEDIA_TYPE* ORVA_CALL GetAMMediaType() = 0;  // slot 22
};

}  // namespace OrvaMediaAPI
