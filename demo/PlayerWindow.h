// The player's window: a top-level window whose title names the file, that
// remembers the keys and double-clicks the viewer gave it for the player to
// act on, and switches itself between a framed window and full screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>

namespace OrvaDemo {

enum class PlayerKey {
    Pause,
    Quit,
    FullScreen,
    Screenshot,
    Statistics,
    SeekBack,
    SeekForward,
    ContrastDown,
    ContrastUp,
    BrightnessDown,
    BrightnessUp,
    SaturationDown,
    SaturationUp,
};

class PlayerWindow {
public:
    // A visible window whose client area is width x height.
    PlayerWindow(int width, int height, const std::wstring& title);
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;
    ~PlayerWindow();

    HWND Handle() const { return m_window; }
    uint64_t Handle64() const { return reinterpret_cast<uint64_t>(m_window); }
    // Dispatches whatever messages are waiting; false once the window is gone.
    bool PumpMessages();
    // The next key the viewer pressed; false when there is none.
    bool NextKey(PlayerKey* key);
    // Full screen on the window's monitor, or back to the framed window at
    // the place and size it had.
    void ToggleFullScreen();
    bool IsFullScreen() const { return m_fullScreen; }

    // The key a virtual-key code (with Alt down or not) stands for.
    static bool KeyOf(WPARAM virtualKey, bool alt, PlayerKey* key);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void SetClientSize(int width, int height);

    HWND m_window = nullptr;
    std::deque<PlayerKey> m_keys;
    bool m_fullScreen = false;
    RECT m_framed = {};  // the framed window's place, for the way back
};

}  // namespace OrvaDemo
