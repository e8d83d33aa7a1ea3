// What the player says while it plays: one line rewritten in place on a
// terminal, a plain line every few seconds otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace OrvaDemo {

class ProgressLine {
public:
    ProgressLine();

    // Shown and dropped frames so far, the picture's position and the
    // stream's duration in seconds (0: unknown).
    void Update(int64_t shown, int64_t dropped, double position, double duration);
    // "01:02.5"
    static std::string Clock(double seconds);
    // Ends the rewritten line before the summary.
    void Finish();
    bool OnTerminal() const { return m_terminal; }

private:
    bool m_terminal;
    bool m_written = false;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last;
};

}  // namespace OrvaDemo
