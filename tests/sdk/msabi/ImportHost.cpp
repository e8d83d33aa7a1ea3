// A player built as MSVC builds it (clang in the Microsoft ABI, lld-link, no
// C runtime) against the installed SDK: its headers and lib/OrvaDX11Renderer.lib.
// The export is bound by the loader through the import library, not looked
// up. Prints "sdk msabi: OK" when every check holds.
#include "OrvaMediaAPI.h"

#include "Console.h"

#include "../InterfaceIdentifiers.h"

#if !defined(_MSC_VER)
#error "This program is built in the Microsoft ABI (clang --target=x86_64-pc-windows-msvc)."
#endif

using namespace OrvaMediaAPI;

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        ++g_failures;
        MsAbi::Print("FAIL: %s\n", what);
    }
}

int Run() {
    VideoDeviceFactory* factory = Orva_GetVideoDeviceFactory();
    Check(factory != nullptr && factory == Orva_GetVideoDeviceFactory(), "the imported export gives one factory");
    if (!factory) return 1;
    Check(factory->Reserved(nullptr) == ERR_NOT_IMPLEMENTED, "the reserved slot answers ERR_NOT_IMPLEMENTED");
    // MSVC's __uuidof reads the identifiers from __declspec(uuid).
    Check(SdkTest::CheckInterfaceIdentifiers(Check) > 0, "the interfaces carry their identifiers");

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"SdkImportHost";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"SdkImportHost", L"SdkImportHost", WS_OVERLAPPEDWINDOW, 0, 0, 160, 120,
                                  nullptr, nullptr, nullptr, nullptr);
    IVideoDevice* device = nullptr;
    Check(factory->CreateVideoDevice(reinterpret_cast<uint64_t>(window), nullptr, &device) == 0 && device,
          "CreateVideoDevice");
    if (device) {
        Check(device->GetDeviceType() == VIDEO_DEVICE_TYPE_D3D11, "the device is the Direct3D 11 kind");
        ICanvasChain* chain = nullptr;
        Check(factory->CreateCanvasChain(device, nullptr, &chain) == 0 && chain, "CreateCanvasChain");
        if (chain) {
            IVideoDeviceEventCallback* events = nullptr;
            Check(chain->QueryInterface(IID_PPV_ARGS(&events)) == S_OK && events,
                  "IID_PPV_ARGS finds the chain's IVideoDeviceEventCallback");
            if (events) events->Release();
            ICanvas* canvas = nullptr;
            const int32_t begun = chain->BeginPresent(&canvas);
            Check(begun == QR_OK || begun == QR_NO_AREA, "BeginPresent");
            if (canvas) {
                // A structure returned through the hidden pointer, MSVC's way.
                const SIZE size = canvas->GetSize();
                Check(size.cx > 0 && size.cy > 0, "the canvas has the window's size");
                Check(chain->EndPresent(canvas) == QR_OK, "EndPresent");
                canvas->Release();
            }
            chain->Release();
        }
        Check(device->Release() == 0, "the host's release destroys the device");
    }
    DestroyWindow(window);
    MsAbi::Print(g_failures ? "sdk msabi: %d failure(s)\n" : "sdk msabi: OK\n", g_failures);
    return g_failures ? 1 : 0;
}

}  // namespace

extern "C" void mainCRTStartup() { MsAbi::EndProcess(Run()); }
