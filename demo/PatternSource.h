// The built-in pattern as a video source: 4:2:0, 30 frames per second.
#pragma once

#include "demo/VideoSource.h"
#include "demo/YuvTestPattern.h"

namespace OrvaDemo {

class PatternSource final : public VideoSource {
public:
    PatternSource(int width, int height);

    bool Open() override { return true; }
    const StreamFormat& Format() const override { return m_format; }
    Result Read(int64_t index, OrvaPlayer::Host::HostVideoFrame** frame) override;
    const std::string& Error() const override { return m_error; }
    // Every frame is drawn from its number alone.
    bool Seek(int64_t) override { return true; }
    bool CanSeek() const override { return true; }

private:
    YuvTestPattern m_pattern;
    StreamFormat m_format;
    std::string m_error;
};

}  // namespace OrvaDemo
