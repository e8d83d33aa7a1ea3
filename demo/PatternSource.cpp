/*
 * Draws the built-in test pattern on demand: a read takes a frame from MakeFrame, renders the
 * picture for the requested index straight into its planes and hands it over.
 */
#include "demo/PatternSource.h"

namespace OrvaDemo {

using OrvaPlayer::Host::HostVideoFrame;

PatternSource::PatternSource(int width, int height) : m_pattern(width, height) {
    m_format.width = width;
    m_format.height = height;
    m_format.avFormat = OrvaMediaAPI::AV_FRAME_FORMAT_YUV420P;
    // Drawn as BT.601 limited-range codes with centred chroma (what the
    // reference picture converts back).
    m_format.colourTags = {ColourMatrix::Bt601, ColourRange::Limited, ChromaSiting::Center, ColourTransfer::Sdr};
    m_format.description =
        "built-in test pattern, " + std::to_string(width) + " x " + std::to_string(height) + ", YUV 4:2:0, 30 frames/s";
}

VideoSource::Result PatternSource::Read(int64_t index, HostVideoFrame** frame) {
    PlaneTargets planes;
    HostVideoFrame* made = MakeFrame(&planes);
    m_pattern.Render(index, planes);
    // The stamp is the frame index itself, so it counts frames and not units of time.
    made->SetFrameStamp(static_cast<uint64_t>(index));
    *frame = made;
    return Result::Frame;
}

}  // namespace OrvaDemo
