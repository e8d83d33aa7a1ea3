/*
 * Reports playback on standard output at a limited pace. The first Update only starts the clock;
 * later ones print once enough time has passed since the last report, and Finish closes a line
 * that was being rewritten. Whether output is a terminal is settled at construction and decides
 * both the interval and the line ending.
 */
#include "demo/ProgressLine.h"

#include <io.h>

#include <cstdio>

#include "demo/Say.h"

namespace OrvaDemo {

ProgressLine::ProgressLine() : m_terminal(_isatty(_fileno(stdout)) != 0) {}

std::string ProgressLine::Clock(double seconds) {
    const int minutes = static_cast<int>(seconds / 60);
    char text[32];
    snprintf(text, sizeof text, "%02d:%04.1f", minutes, seconds - minutes * 60);
    return text;
}

void ProgressLine::Update(int64_t shown, int64_t dropped, double position, double duration) {
    const auto now = std::chrono::steady_clock::now();
    if (!m_started) {
        // Frames per second from the first picture on, start-up left out.
        m_started = true;
        m_start = m_last = now;
        return;
    }
    const auto interval = m_terminal ? std::chrono::milliseconds(250) : std::chrono::milliseconds(2000);
    if (now - m_last < interval) return;
    m_last = now;
    const double elapsed = std::chrono::duration<double>(now - m_start).count();
    const std::string at = Clock(position) + (duration > 0 ? " / " + Clock(duration) : std::string());
    // The clock starts with the first picture, so that one is not counted: 61 shown after 2
    // seconds gives 60 / 2 = 30.0 frames/s.
    Say("%sdemo: %lld shown, %lld dropped, %.1f frames/s, at %s%s", m_terminal ? "\r" : "",
        static_cast<long long>(shown), static_cast<long long>(dropped), elapsed > 0 ? (shown - 1) / elapsed : 0.0,
        at.c_str(), m_terminal ? "   " : "\n");
    m_written = true;
}

void ProgressLine::Finish() {
    if (m_terminal && m_written) Say("\n");
    m_written = false;
}

}  // namespace OrvaDemo
