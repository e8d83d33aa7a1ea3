#include "demo/ProgressLine.h"

#include <io.h>

#include <cstdio>

namespace OrvaDemo {

ProgressLine::ProgressLine()
    : m_terminal(_isatty(_fileno(stdout)) != 0), m_start(std::chrono::steady_clock::now()), m_last(m_start) {}

void ProgressLine::Update(int64_t shown, int64_t dropped, double position) {
    const auto now = std::chrono::steady_clock::now();
    const auto interval = m_terminal ? std::chrono::milliseconds(250) : std::chrono::milliseconds(2000);
    if (now - m_last < interval) return;
    m_last = now;
    const double elapsed = std::chrono::duration<double>(now - m_start).count();
    const int minutes = static_cast<int>(position / 60);
    const double seconds = position - minutes * 60;
    printf("%sdemo: %lld shown, %lld dropped, %.1f frames/s, at %02d:%04.1f%s", m_terminal ? "\r" : "",
           static_cast<long long>(shown), static_cast<long long>(dropped), elapsed > 0 ? shown / elapsed : 0.0,
           minutes, seconds, m_terminal ? "   " : "\n");
    fflush(stdout);
    m_written = true;
}

void ProgressLine::Finish() {
    if (m_terminal && m_written) printf("\n");
    m_written = false;
}

}  // namespace OrvaDemo
