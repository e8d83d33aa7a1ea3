// Where the player's decoded frames come from: the built-in pattern or a
// YUV4MPEG2 stream. A source describes its stream once and then hands out
// one decoded frame (decoder record over planes the frame owns) at a time.
#pragma once

#include <cstdint>
#include <string>

#include "demo/StreamColour.h"
#include "demo/Y4mReader.h"
#include "host/objects/HostVideoFrame.h"

namespace OrvaDemo {

struct StreamFormat {
    int width = 0;
    int height = 0;
    uint32_t rateNumerator = 30;
    uint32_t rateDenominator = 1;
    // Display aspect ratio; 0:0 when the picture's own shape is meant.
    uint32_t aspectNumerator = 0;
    uint32_t aspectDenominator = 0;
    int32_t avFormat = 0;  // AV_FRAME_FORMAT_*
    bool interlaced = false;
    bool topFieldFirst = false;
    // The stream's own colour tags (Unset where it says nothing).
    ColourTags colourTags;
    // Frames in the stream; 0 when unknown (a pipe).
    int64_t frameCount = 0;
    std::string description;  // one line for the viewer
};

class VideoSource {
public:
    enum class Result { Frame, End, Error };

    virtual ~VideoSource() = default;
    // False with Error() saying why.
    virtual bool Open() = 0;
    virtual const StreamFormat& Format() const = 0;
    // Frame `index` (0 for the first): *frame gets a new frame with one reference.
    virtual Result Read(int64_t index, OrvaPlayer::Host::HostVideoFrame** frame) = 0;
    virtual const std::string& Error() const = 0;
    // Moves so that the next Read gives frame `index`; false (nothing moved)
    // where the input cannot.
    virtual bool Seek(int64_t /*index*/) { return false; }
    virtual bool CanSeek() const { return false; }
    // Every frame read from now on carries this HDR10 record.
    void SetHdr10MetaData(const OrvaMediaAPI::Hdr10MetaData& metaData) { m_metaData = metaData; }

protected:
    // A new frame of the stream's format and size, and where its planes are.
    OrvaPlayer::Host::HostVideoFrame* MakeFrame(PlaneTargets* planes) const {
        const StreamFormat& format = Format();
        auto* frame = OrvaPlayer::Host::HostVideoFrame::CreatePlanar(format.avFormat, format.width, format.height);
        for (int i = 0; i < 3; ++i) {
            planes->data[i] = frame->Plane(i);
            planes->pitch[i] = frame->Pitch(i);
        }
        if (m_metaData.valid) frame->SetHdr10MetaData(m_metaData);
        return frame;
    }

private:
    OrvaMediaAPI::Hdr10MetaData m_metaData = {};
};

}  // namespace OrvaDemo
