// Reads a YUV4MPEG2 stream from a ByteSource: the stream header once, then
// one frame after another into planes the caller owns.
#pragma once

#include <cstdint>
#include <string>

#include "demo/ByteSource.h"
#include "demo/Y4mHeader.h"

namespace OrvaDemo {

// Where ReadFrame puts plane i: rows of PlaneRowBytes(i), `pitch[i]` apart.
struct PlaneTargets {
    uint8_t* data[3] = {};
    int32_t pitch[3] = {};
};

class Y4mReader {
public:
    enum class Result { Frame, End, Error };

    explicit Y4mReader(ByteSource& source) : m_source(source) {}

    // On failure Error() says why.
    bool ReadHeader();
    const Y4mStreamInfo& Info() const { return m_info; }

    // Frame: the next frame is in `targets`. End: the stream ended cleanly
    // after the last frame. Error: Error() says why (a truncated frame, a
    // bad frame header, a read error).
    Result ReadFrame(const PlaneTargets& targets, Y4mFrameInfo* frame);
    const std::string& Error() const { return m_error; }
    // Frames read completely so far.
    int64_t FramesRead() const { return m_framesRead; }
    // Bytes of the stream header, its newline included.
    size_t HeaderBytes() const { return m_headerBytes; }
    // The next frame read is frame `index` (after the source was moved there).
    void SetNextFrame(int64_t index) { m_framesRead = index; }
    // Skips what is left of a stream that was cut off up to the stream
    // header that starts it again (a decoder restarted at a new position);
    // the header must give the same picture layout. On failure Error() says why.
    bool SkipToNextStream();

private:
    // Reads up to and without the next '\n'. False at the end of the stream
    // before any byte (with `sawAny` false) or on a line with no end.
    bool ReadLine(size_t maxLength, std::string* line, bool* sawAny);

    ByteSource& m_source;
    Y4mStreamInfo m_info;
    std::string m_error;
    int64_t m_framesRead = 0;
    size_t m_headerBytes = 0;
};

}  // namespace OrvaDemo
