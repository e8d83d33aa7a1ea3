/*
 * Reads a YUV4MPEG2 stream byte by byte for its text lines and row by row for its pictures.
 * ReadHeader must come first: it fills m_info, from which ReadFrame takes the size of the planes.
 * ReadLine serves both kinds of header, and its callers turn its plain false into a message in
 * m_error. SkipToNextStream leaves the source at the first frame of a restarted stream, so
 * ReadFrame can go on with the same m_info.
 */
#include "demo/Y4mReader.h"

namespace OrvaDemo {

namespace {
// Longer headers than these are not YUV4MPEG2 in practice (a guard against
// reading a whole binary file as one line).
constexpr size_t kMaxStreamHeader = 4096;
constexpr size_t kMaxFrameHeader = 1024;
}  // namespace

bool Y4mReader::ReadLine(size_t maxLength, std::string* line, bool* sawAny) {
    line->clear();
    *sawAny = false;
    char c = 0;
    // One byte is read at a time so that nothing past the newline is taken: what follows is
    // picture data for the next read.
    while (m_source.Read(&c, 1) == 1) {
        *sawAny = true;
        if (c == '\n') return true;
        // Tested after the newline, so a line of exactly maxLength bytes still passes when its
        // newline comes next.
        if (line->size() == maxLength) return false;
        line->push_back(c);
    }
    return false;
}

bool Y4mReader::ReadHeader() {
    std::string line;
    bool sawAny = false;
    if (!ReadLine(kMaxStreamHeader, &line, &sawAny)) {
        if (m_source.Failed())
            m_error = "reading the stream failed";
        else if (!sawAny)
            m_error = "the stream is empty";
        else if (line.compare(0, 9, Y4mHeader::kMagic) != 0)
            m_error = "not a YUV4MPEG2 stream: it does not start with \"YUV4MPEG2 \"";
        else if (line.size() == kMaxStreamHeader)
            m_error = "the stream header is longer than " + std::to_string(kMaxStreamHeader) + " bytes";
        else
            m_error = "the stream header has no end of line";
        return false;
    }
    // ReadLine drops the newline, so it is added back: a line of 59 characters makes a header of
    // 60 bytes.
    m_headerBytes = line.size() + 1;
    return Y4mHeader::ParseStream(line, &m_info, &m_error);
}

bool Y4mReader::SkipToNextStream() {
    static const char kStart[] = "YUV4MPEG2 ";
    const size_t length = sizeof kStart - 1;
    // 'Y' occurs in the mark only at its start, so after a mismatch a new match can begin only at
    // the current byte and nothing has to be read twice. In "YUVYUV4MPEG2 " the fourth byte breaks
    // a match of 3 and sets matched to 1.
    size_t matched = 0;
    char c = 0;
    while (matched < length && m_source.Read(&c, 1) == 1) {
        if (c == kStart[matched])
            ++matched;
        else
            matched = c == kStart[0] ? 1 : 0;
    }
    if (matched < length) {
        m_error = "the stream ended before it started again at the new position";
        return false;
    }
    std::string line;
    bool sawAny = false;
    if (!ReadLine(kMaxStreamHeader, &line, &sawAny)) {
        m_error = "the restarted stream's header has no end of line";
        return false;
    }
    Y4mStreamInfo info;
    if (!Y4mHeader::ParseStream(kStart + line, &info, &m_error)) return false;
    // Later frames are still read by m_info, so size and layout must agree; the new header's other
    // values are dropped.
    if (info.width != m_info.width || info.height != m_info.height || info.layout != m_info.layout) {
        m_error = "the stream started again with another picture layout";
        return false;
    }
    return true;
}

Y4mReader::Result Y4mReader::ReadFrame(const PlaneTargets& targets, Y4mFrameInfo* frame) {
    const std::string number = std::to_string(m_framesRead + 1);
    std::string line;
    bool sawAny = false;
    if (!ReadLine(kMaxFrameHeader, &line, &sawAny)) {
        if (m_source.Failed()) {
            m_error = "reading frame " + number + " failed";
            return Result::Error;
        }
        if (!sawAny) return Result::End;
        if (line.compare(0, 5, "FRAME") != 0)
            m_error = "frame " + number + " does not start with \"FRAME\"";
        else if (line.size() == kMaxFrameHeader)
            m_error = "frame " + number + " has a header longer than " + std::to_string(kMaxFrameHeader) + " bytes";
        else
            m_error = "frame " + number + " is truncated inside its header";
        return Result::Error;
    }
    if (!Y4mHeader::ParseFrame(line, m_info, frame, &m_error)) {
        m_error = "frame " + number + " does not start with \"FRAME\"";
        return Result::Error;
    }
    const size_t expected = m_info.FrameBytes();
    size_t got = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const size_t rowBytes = m_info.PlaneRowBytes(plane);
        for (int row = 0; row < m_info.PlaneRows(plane); ++row) {
            const size_t read =
                m_source.Read(targets.data[plane] + static_cast<ptrdiff_t>(row) * targets.pitch[plane], rowBytes);
            // Counts over all planes: with rows of 640 bytes, an end 100 bytes into the third row
            // of plane 0 is reported as 1380 bytes.
            got += read;
            if (read != rowBytes) {
                m_error = m_source.Failed() ? "reading frame " + number + " failed"
                                            : "frame " + number + " is truncated: " + std::to_string(got) + " of " +
                                                  std::to_string(expected) + " bytes";
                return Result::Error;
            }
        }
    }
    ++m_framesRead;
    return Result::Frame;
}

}  // namespace OrvaDemo
