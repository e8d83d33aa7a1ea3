/*
 * Wraps one Win32 window and turns its input into a queue of player keys. The constructor stores
 * the object's pointer in the window's user data, and the window procedure reads it back to push
 * keys onto m_keys. That happens while messages are dispatched, so a caller has to run
 * PumpMessages before NextKey can return anything new. Resizing and the switch to or from full
 * screen pump messages too, so keys can be queued during those calls as well.
 */
#include "demo/PlayerWindow.h"

namespace OrvaDemo {

namespace {

constexpr const wchar_t* kClassName = L"OrvaPlayerWindow";
constexpr DWORD kFramedStyle = WS_OVERLAPPEDWINDOW;

}  // namespace

// Writes `*key` only when it returns true. With Alt down just Enter matches, so other Alt
// combinations, such as Alt+F4, are left to the system's default handling.
bool PlayerWindow::KeyOf(WPARAM virtualKey, bool alt, PlayerKey* key) {
    if (alt) {
        if (virtualKey != VK_RETURN) return false;
        *key = PlayerKey::FullScreen;
        return true;
    }
    struct Entry {
        WPARAM code;
        PlayerKey key;
    };
    // Letters and digits use their character codes, which equal the virtual-key codes. The numeric
    // pad sends codes of its own, so its digits need separate entries.
    static const Entry kKeys[] = {
        {VK_SPACE, PlayerKey::Pause},          {'Q', PlayerKey::Quit},
        {VK_ESCAPE, PlayerKey::Quit},          {'F', PlayerKey::FullScreen},
        {'S', PlayerKey::Screenshot},          {'I', PlayerKey::Statistics},
        {VK_LEFT, PlayerKey::SeekBack},        {VK_RIGHT, PlayerKey::SeekForward},
        {'1', PlayerKey::ContrastDown},        {'2', PlayerKey::ContrastUp},
        {'3', PlayerKey::BrightnessDown},      {'4', PlayerKey::BrightnessUp},
        {'7', PlayerKey::SaturationDown},      {'8', PlayerKey::SaturationUp},
        {VK_NUMPAD1, PlayerKey::ContrastDown}, {VK_NUMPAD2, PlayerKey::ContrastUp},
        {VK_NUMPAD3, PlayerKey::BrightnessDown}, {VK_NUMPAD4, PlayerKey::BrightnessUp},
        {VK_NUMPAD7, PlayerKey::SaturationDown}, {VK_NUMPAD8, PlayerKey::SaturationUp},
    };
    for (const Entry& entry : kKeys) {
        if (entry.code != virtualKey) continue;
        *key = entry.key;
        return true;
    }
    return false;
}

LRESULT CALLBACK PlayerWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages sent while CreateWindowExW is still running arrive before the pointer is stored, so
    // `self` can be null here and is tested before each use.
    auto* self = reinterpret_cast<PlayerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    PlayerKey key;
    switch (message) {
        case WM_ERASEBKGND: return 1;  // the swap chain owns the pixels
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Alt+Enter arrives as a system key; without Alt a held key's
            // repeats are left out.
            if (self && KeyOf(wParam, message == WM_SYSKEYDOWN && (lParam & (1 << 29)), &key) &&
                (key == PlayerKey::SeekBack || key == PlayerKey::SeekForward || !(lParam & (1 << 30)))) {
                // The key is only queued, so the player acts on it outside the window procedure.
                // Bit 30 of lParam marks a repeat: holding the right arrow queues SeekForward
                // again and again, while holding Space queues one Pause.
                self->m_keys.push_back(key);
                return 0;
            }
            break;
        case WM_SYSCHAR:
            if (wParam == VK_RETURN) return 0;  // no beep for Alt+Enter
            break;
        case WM_LBUTTONDBLCLK:
            if (self) self->m_keys.push_back(PlayerKey::FullScreen);
            return 0;
        default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

PlayerWindow::PlayerWindow(int width, int height, const std::wstring& title) {
    // The class is registered once per process, at the first construction; later windows reuse it.
    // CS_DBLCLKS is required for WM_LBUTTONDBLCLK to be delivered at all.
    static const bool registered = [] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
    // Grows the wanted client area by the frame's borders and title, because CreateWindowExW takes
    // outer sizes. SetClientSize corrects whatever difference remains once the window is shown.
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, kFramedStyle, FALSE);
    m_window = CreateWindowExW(0, kClassName, title.c_str(), kFramedStyle, 0, 0, rect.right - rect.left,
                               rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(m_window, SW_SHOWNORMAL);
    SetClientSize(width, height);
    PumpMessages();
}

PlayerWindow::~PlayerWindow() {
    // Closing the window destroys it through the default handling, so the handle may already be
    // dead here. The pointer is cleared first because DestroyWindow sends messages to the
    // procedure, which must no longer reach this object.
    if (m_window && IsWindow(m_window)) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

void PlayerWindow::SetClientSize(int width, int height) {
    // The window manager may adjust the frame; correct by what the client
    // area actually became.
    for (int attempt = 0; attempt < 3; ++attempt) {
        RECT client = {};
        GetClientRect(m_window, &client);
        if (client.right == width && client.bottom == height) break;
        RECT outer = {};
        GetWindowRect(m_window, &outer);
        // Adds the client area's shortfall to the outer size: if 640 is wanted, the client is 636
        // and the window 652 wide, the new width is 656. Pumping afterwards lets the change settle
        // before the next measurement; after three tries the size is accepted as it is.
        const int outerWidth = (outer.right - outer.left) + (width - client.right);
        const int outerHeight = (outer.bottom - outer.top) + (height - client.bottom);
        SetWindowPos(m_window, nullptr, 0, 0, outerWidth, outerHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpMessages();
    }
}

bool PlayerWindow::PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Tests the window itself, so a close handled in any earlier pump is also reported here.
    return IsWindow(m_window) != FALSE;
}

bool PlayerWindow::NextKey(PlayerKey* key) {
    if (m_keys.empty()) return false;
    *key = m_keys.front();
    m_keys.pop_front();
    return true;
}

void PlayerWindow::ToggleFullScreen() {
    if (!m_fullScreen) {
        // The rectangle must be taken before the style and size change, since it is the only
        // record of where to return.
        GetWindowRect(m_window, &m_framed);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &monitor);
        // Setting GWL_STYLE replaces the whole style, so WS_VISIBLE has to be repeated. The new
        // frame takes effect only with the SWP_FRAMECHANGED in the SetWindowPos that follows.
        SetWindowLongPtrW(m_window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        const RECT& area = monitor.rcMonitor;
        SetWindowPos(m_window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        m_fullScreen = true;
    } else {
        SetWindowLongPtrW(m_window, GWL_STYLE, kFramedStyle | WS_VISIBLE);
        SetWindowPos(m_window, nullptr, m_framed.left, m_framed.top, m_framed.right - m_framed.left,
                     m_framed.bottom - m_framed.top, SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        m_fullScreen = false;
    }
    PumpMessages();
}

}  // namespace OrvaDemo
