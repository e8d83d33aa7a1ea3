// A YUV4MPEG2 stream (a file or standard input) as a video source.
#pragma once

#include <memory>

#include "demo/FileByteSource.h"
#include "demo/VideoSource.h"
#include "demo/Y4mReader.h"

namespace OrvaDemo {

class Y4mSource final : public VideoSource {
public:
    // `name` is how messages call the input (the file's name when a pipe
    // brings it); empty: the path, or "standard input".
    explicit Y4mSource(std::string path, std::string name = std::string());
    // A pipe's producer that restarts at a position written to this file
    // (play.sh's decoder): the pipe can then seek too.
    void SetSeekRequestFile(std::string path) { m_seekRequest = std::move(path); }

    bool Open() override;
    const StreamFormat& Format() const override { return m_format; }
    Result Read(int64_t index, OrvaPlayer::Host::HostVideoFrame** frame) override;
    const std::string& Error() const override { return m_error; }
    bool Seek(int64_t index) override;
    bool CanSeek() const override { return m_file.CanSeek() || !m_seekRequest.empty(); }

    // Display aspect of a width x height picture of that pixel aspect, reduced;
    // 0:0 for unknown or square pixels (the picture's own shape).
    static void DisplayAspect(int width, int height, uint32_t pixelNumerator, uint32_t pixelDenominator,
                              uint32_t* numerator, uint32_t* denominator);

private:
    std::string m_path;
    std::string m_name;
    FileByteSource m_file;
    Y4mReader m_reader;
    StreamFormat m_format;
    std::string m_error;
    std::string m_seekRequest;
    // The producer was asked to start again: what is still in the pipe is
    // skipped up to the new stream header.
    bool m_restarting = false;
};

}  // namespace OrvaDemo
