// A plain top-level window for the video, as a player would give one.
#pragma once

#include <windows.h>

#include <cstdint>

namespace OrvaPlayer::Host {

class HostWindow {
public:
    // A visible window whose client area is width x height.
    HostWindow(int width, int height, const wchar_t* title = L"Orva video");
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    ~HostWindow();

    HWND Handle() const { return m_window; }
    uint64_t Handle64() const { return reinterpret_cast<uint64_t>(m_window); }
    // Resizes so that the client area is width x height.
    void SetClientSize(int width, int height);
    void Minimize();
    void Restore();
    // Dispatches whatever messages are waiting.
    void PumpMessages();

private:
    HWND m_window = nullptr;
};

}  // namespace OrvaPlayer::Host
