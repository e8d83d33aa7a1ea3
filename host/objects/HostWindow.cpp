/*
 * Creates a visible top-level window of a requested client size and dispatches its messages on
 * demand, without a loop of its own. The constructor registers the class, creates the window,
 * corrects its size and pumps; later size and state changes pump as well, so waiting messages are
 * handled before the call returns. Windows ties a window and its queue to the thread that created
 * it, so these calls belong on that thread.
 */
#include "host/objects/HostWindow.h"

namespace OrvaPlayer::Host {

namespace {

constexpr const wchar_t* kClassName = L"OrvaHostWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) return 1;  // the swap chain owns the pixels
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterOnce() {
    // A local static is initialised once, even under concurrent calls; registering the same class
    // name again would fail.
    static const bool registered = [] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

RECT OuterRect(int width, int height) {
    RECT rect = {0, 0, width, height};
    AdjustWindowRect(&rect, kStyle, FALSE);
    return rect;
}

}  // namespace

HostWindow::HostWindow(int width, int height, const wchar_t* title) {
    RegisterOnce();
    // AdjustWindowRect moves left and top below zero, so the outer size is the difference of the
    // edges and not right and bottom.
    RECT rect = OuterRect(width, height);
    m_window = CreateWindowExW(0, kClassName, title, kStyle, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(m_window, SW_SHOWNORMAL);
    SetClientSize(width, height);
    PumpMessages();
}

HostWindow::~HostWindow() {
    if (m_window) DestroyWindow(m_window);
}

void HostWindow::SetClientSize(int width, int height) {
    // The window manager may adjust the frame; correct by what the client
    // area actually became.
    for (int attempt = 0; attempt < 3; ++attempt) {
        RECT client = {};
        GetClientRect(m_window, &client);
        if (client.right == width && client.bottom == height) break;
        RECT outer = {};
        GetWindowRect(m_window, &outer);
        // Adds the client area's shortfall to the outer size: 1280 wanted and 1264 found widens
        // the window by 16.
        int outerWidth = (outer.right - outer.left) + (width - client.right);
        int outerHeight = (outer.bottom - outer.top) + (height - client.bottom);
        SetWindowPos(m_window, nullptr, 0, 0, outerWidth, outerHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpMessages();
    }
}

void HostWindow::Minimize() {
    ShowWindow(m_window, SW_MINIMIZE);
    PumpMessages();
}

void HostWindow::Restore() {
    ShowWindow(m_window, SW_RESTORE);
    PumpMessages();
}

void HostWindow::PumpMessages() {
    MSG message;
    // The null window takes messages for all windows of the calling thread, not just this one.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace OrvaPlayer::Host
