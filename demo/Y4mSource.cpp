/*
 * Serves a YUV4MPEG2 file or pipe as a VideoSource. Open has m_reader parse the stream header and
 * copies the result into m_format; Read then makes a frame and has m_reader fill its planes from
 * the current position. Seek moves a seekable file directly; for a pipe it writes a request to its
 * producer and sets m_restarting, which makes the next Read skip the old data first.
 */
#include "demo/Y4mSource.h"

#include <windows.h>

#include <cstdio>
#include <numeric>

#include "demo/WideText.h"

namespace OrvaDemo {

using namespace OrvaMediaAPI;
using OrvaPlayer::Host::HostVideoFrame;

// m_reader is bound to m_file, so m_file must stay declared before it in the class. The body uses
// m_path because path has been moved from.
Y4mSource::Y4mSource(std::string path, std::string name)
    : m_path(std::move(path)), m_name(std::move(name)), m_reader(m_file) {
    if (m_name.empty()) m_name = m_path == "-" ? "standard input" : m_path;
}

// Frames as ffmpeg writes them, each behind a plain "FRAME\n": a seek lands
// on frame boundaries only then, and the frame header read there says so if not.
bool Y4mSource::Seek(int64_t index) {
    if (!m_file.CanSeek()) {
        if (m_seekRequest.empty()) return false;
        // Written whole, then renamed: the producer never reads half a request.
        const std::string partial = m_seekRequest + ".new";
        FILE* request = WideText::Open(partial, L"wb");
        if (!request) return false;
        // The request is a time in seconds: frame 300 at 30000/1001 frames/s gives 10.010. The
        // cast to double comes first, so the division keeps its fraction.
        fprintf(request, "%.3f\n", static_cast<double>(index) * m_format.rateDenominator / m_format.rateNumerator);
        fclose(request);
        if (!MoveFileExW(WideText::FromUtf8(partial).c_str(), WideText::FromUtf8(m_seekRequest).c_str(),
                         MOVEFILE_REPLACE_EXISTING))
            return false;
        // The pipe can still hold data from before the request, so the skipping is left to the
        // next Read.
        m_restarting = true;
        m_reader.SetNextFrame(index);
        return true;
    }
    // The 6 is the length of "FRAME\n". With a 60-byte header and frames of 460800 bytes, frame 2
    // starts at 60 + 2 * 460806 = 921672.
    const int64_t stride = 6 + static_cast<int64_t>(m_reader.Info().FrameBytes());
    if (!m_file.SeekTo(static_cast<int64_t>(m_reader.HeaderBytes()) + stride * index)) return false;
    m_reader.SetNextFrame(index);
    return true;
}

void Y4mSource::DisplayAspect(int width, int height, uint32_t pixelNumerator, uint32_t pixelDenominator,
                              uint32_t* numerator, uint32_t* denominator) {
    *numerator = 0;
    *denominator = 0;
    if (pixelNumerator == 0 || pixelDenominator == 0 || pixelNumerator == pixelDenominator) return;
    // 720 x 576 with 16:15 pixels gives 11520:8640, and dividing by 2880 leaves 4:3. The products
    // can pass 32 bits, hence the 64-bit types.
    uint64_t n = static_cast<uint64_t>(width) * pixelNumerator;
    uint64_t d = static_cast<uint64_t>(height) * pixelDenominator;
    const uint64_t divisor = std::gcd(n, d);
    n /= divisor;
    d /= divisor;
    if (n > UINT32_MAX || d > UINT32_MAX) return;  // too odd to be meant; show square pixels
    *numerator = static_cast<uint32_t>(n);
    *denominator = static_cast<uint32_t>(d);
}

bool Y4mSource::Open() {
    if (!m_file.Open(m_path, &m_error)) return false;
    const std::string& name = m_name;
    if (!m_reader.ReadHeader()) {
        m_error = name + ": " + m_reader.Error();
        return false;
    }
    const Y4mStreamInfo& info = m_reader.Info();
    m_format.width = info.width;
    m_format.height = info.height;
    m_format.rateNumerator = info.rateNumerator;
    m_format.rateDenominator = info.rateDenominator;
    DisplayAspect(info.width, info.height, info.pixelAspectNumerator, info.pixelAspectDenominator,
                  &m_format.aspectNumerator, &m_format.aspectDenominator);
    switch (info.layout) {
        case Y4mLayout::Yuv420: m_format.avFormat = AV_FRAME_FORMAT_YUV420P; break;
        case Y4mLayout::Yuv422: m_format.avFormat = AV_FRAME_FORMAT_YUV422P; break;
        case Y4mLayout::Yuv444: m_format.avFormat = AV_FRAME_FORMAT_YUV444P; break;
        case Y4mLayout::Yuv420p10: m_format.avFormat = AV_FRAME_FORMAT_YUV420P10LE; break;
    }
    // A mixed stream counts as not interlaced here; Read sets the flags of each frame from that
    // frame's own header.
    m_format.interlaced =
        info.interlacing == Y4mInterlacing::TopFieldFirst || info.interlacing == Y4mInterlacing::BottomFieldFirst;
    m_format.topFieldFirst = info.interlacing == Y4mInterlacing::TopFieldFirst;
    // Indexed by the value of info.interlacing, so the texts must stay in the order of that enum.
    static const char* const kInterlacing[] = {"progressive", "interlaced, top field first",
                                               "interlaced, bottom field first", "mixed progressive and interlaced"};
    char rate[32];
    snprintf(rate, sizeof rate, "%.3f", static_cast<double>(info.rateNumerator) / info.rateDenominator);
    m_format.description = name + ": YUV4MPEG2 " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                           ", C" + info.colourSpace + ", " + rate + " frames/s, " +
                           kInterlacing[static_cast<int>(info.interlacing)];
    if (m_format.aspectNumerator)
        m_format.description +=
            ", shown at " + std::to_string(m_format.aspectNumerator) + ":" + std::to_string(m_format.aspectDenominator);
    m_format.colourTags = info.tags;
    const int64_t size = m_file.Size();
    // The division leaves out a cut-off last frame: 4608560 bytes with a 60-byte header and a
    // stride of 460806 give 10. Without a positive size, frameCount is not set.
    if (size > 0)
        m_format.frameCount = (size - static_cast<int64_t>(m_reader.HeaderBytes())) /
                              (6 + static_cast<int64_t>(info.FrameBytes()));
    return true;
}

VideoSource::Result Y4mSource::Read(int64_t index, HostVideoFrame** frame) {
    if (m_restarting) {
        m_restarting = false;
        if (!m_reader.SkipToNextStream()) {
            m_error = m_name + ": " + m_reader.Error();
            return Result::Error;
        }
    }
    PlaneTargets planes;
    HostVideoFrame* made = MakeFrame(&planes);
    Y4mFrameInfo frameInfo;
    const Y4mReader::Result result = m_reader.ReadFrame(planes, &frameInfo);
    if (result != Y4mReader::Result::Frame) {
        // On End or Error no frame goes out: the one from MakeFrame is released here and *frame
        // stays untouched. On success the caller takes over that reference.
        made->Release();
        if (result == Y4mReader::Result::Error)
            m_error = m_name + ": " + m_reader.Error();
        return result == Y4mReader::Result::End ? Result::End : Result::Error;
    }
    made->SetInterlaced(frameInfo.interlaced, frameInfo.topFieldFirst);
    made->SetFrameStamp(static_cast<uint64_t>(index));
    *frame = made;
    return Result::Frame;
}

}  // namespace OrvaDemo
