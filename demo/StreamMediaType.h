// The media type the video frame processer is given for a stream: YV12 (the
// system-memory converter; each frame's record tells it 4:2:0, 4:2:2, 4:4:4
// or 10-bit) in a VIDEOINFOHEADER2 block with the stream's size, frame
// duration, field order and picture aspect, and the display aspect ratio as
// attributes when the pixels are not square; dwControlFlags carries the
// colour description the player settled on.
#pragma once

#include "demo/StreamColour.h"
#include "demo/VideoSource.h"
#include "host/objects/HostMediaType.h"

namespace OrvaDemo {

class StreamMediaType {
public:
    // One reference for the caller.
    static OrvaPlayer::Host::HostMediaType* Create(const StreamFormat& format,
                                                   const StreamColour& colour = StreamColour());
};

}  // namespace OrvaDemo
