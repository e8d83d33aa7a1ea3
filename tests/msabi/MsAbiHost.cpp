// A player as MSVC would build it, in miniature: compiled in the Microsoft
// ABI with no C++ runtime, it loads OrvaDX11Renderer.dll beside a Microsoft-
// ABI OrvaCommon.dll and drives the module through its export alone.
//
//   OrvaMsAbiHost.exe                  the whole drive; prints "msabi host: OK"
//   OrvaMsAbiHost.exe foreign-paint    Paint with the host's own canvas
//   OrvaMsAbiHost.exe foreign-capture  GetCurrentImage with it
//   OrvaMsAbiHost.exe foreign-chain    CreateCanvasChain with the host's own device
//   OrvaMsAbiHost.exe foreign-images   CreateImageFactory with it
// The foreign cases must end in the library's OnFatalError (exit code 3).
#include "OrvaMediaAPI.h"

#include "Console.h"
#include "HostObjects.h"
#include "SmallAttributes.h"

#if !defined(_MSC_VER)
#error "This program is built in the Microsoft ABI (clang --target=x86_64-pc-windows-msvc)."
#endif

using namespace OrvaMediaAPI;
using OrvaPlayer::Common::ILogger;
using OrvaPlayer::Common::IMemoryBuffer;
using OrvaPlayer::Common::ISharedObject;

namespace MsAbi {
namespace {

// Client area asked for in MakeWindow; the chain's canvas and the captured bitmap are later
// checked against the same two numbers.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Goes to the logger and to its provider alike, so the closing comparison of PrefixedWrites with
// Writes is about one text.
constexpr wchar_t kPrefix[] = L"[msabi] ";

int g_failures = 0;

// Records a failure and returns, so the run goes on and reports later problems too. A caller that
// needs the checked pointer must test it again before using it, as ShowPicture and Open do.
void Check(bool ok, const char* what) {
    if (!ok) {
        ++g_failures;
        Print("FAIL: %s\n", what);
    }
}

// Gives up one reference and clears the caller's own variable, so a second Drop of it does
// nothing. Null is accepted.
template <class T>
void Drop(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

HWND MakeWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OrvaMsAbiHost";
    RegisterClassW(&windowClass);
    RECT frame = {0, 0, kWidth, kHeight};
    // The rectangle grows outwards from the client area, so its left and top turn negative; the
    // outer size is therefore right - left and bottom - top, not right and bottom.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExW(0, L"OrvaMsAbiHost", L"OrvaMsAbiHost", WS_OVERLAPPEDWINDOW, 0, 0,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    // Shown without taking the focus from whatever window has it.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

// The module must have bound its imports to the stand-in beside this program.
bool CommonLibraryIsTheStandIn() {
    wchar_t own[MAX_PATH], common[MAX_PATH];
    const DWORD ownLength = GetModuleFileNameW(nullptr, own, MAX_PATH);
    HMODULE library = GetModuleHandleW(L"OrvaCommon.dll");
    if (!library || !ownLength || !GetModuleFileNameW(library, common, MAX_PATH)) return false;
    DWORD folder = ownLength;
    while (folder > 0 && own[folder - 1] != L'\\') --folder;
    // The first difference ends the loop. A shorter library path has its terminator there, which
    // equals no character of the folder, so nothing behind it is read.
    for (DWORD i = 0; i < folder; ++i) {
        if (own[i] != common[i]) return false;
    }
    return SameText(common + folder, L"OrvaCommon.dll");
}

// What MSVC's layout promises: the virtual-base table pointer at +8, the
// shared base where its second entry says, the count right after the
// base's table pointer.
void CheckLoggerLayout(HostLogger* logger) {
    // Must run right after the logger is made: the last check expects the count to be 1, which
    // holds only until someone else takes a reference.
    ILogger* asLogger = logger;
    char* bytes = reinterpret_cast<char*>(asLogger);
    const int32_t* table = *reinterpret_cast<const int32_t* const*>(bytes + 8);
    // This conversion to a virtual base makes the compiler look the offset up itself, so the check
    // below compares its answer with the table read by hand.
    ISharedObject* base = asLogger;
    Check(table[0] == -8, "virtual-base table: the object starts 8 bytes before its pointer");
    // The entry counts from the table pointer at +8, not from the object's start: an entry of 8
    // would put the base at +16.
    Check(reinterpret_cast<char*>(base) == bytes + 8 + table[1], "the shared base is where the table says");
    Check(reinterpret_cast<char*>(base) - bytes >= 16, "the shared base follows both pointers");
    Check(*reinterpret_cast<volatile LONG*>(reinterpret_cast<char*>(base) + 8) == 1,
          "the count follows the base's table pointer");
}

// What one run holds. Close releases the six from `layer` back to `attributes`; `logger` is
// released separately after it, because its count is checked in between, and neither of them
// touches `factory`.
struct Session {
    VideoDeviceFactory* factory = nullptr;
    HostLogger* logger = nullptr;
    SmallAttributes* attributes = nullptr;
    IVideoDevice* device = nullptr;
    ICanvasChain* chain = nullptr;
    IImageFactory* images = nullptr;
    IImagePresenter* presenter = nullptr;
    IPresentLayer* layer = nullptr;
};

// The caller owns the array and frees it with delete[].
uint32_t* SolidPixels(int width, int height, uint32_t bgra) {
    uint32_t* pixels = new uint32_t[static_cast<size_t>(width) * height];
    for (int i = 0; i < width * height; ++i) pixels[i] = bgra;
    return pixels;
}

// A 64 x 32 picture of one colour (0xAARRGGBB), given to the presenter.
IImageFrame* ShowPicture(Session& s, uint32_t bgra) {
    uint32_t* pixels = SolidPixels(64, 32, bgra);
    IImageFrame* image = nullptr;
    // A row is 64 * 4 = 256 bytes, with no padding.
    Check(s.images->CreateImageWithBits(pixels, 64, 32, 64 * 4, true, &image) == 0 && image, "CreateImageWithBits");
    // The array goes as soon as the call returns, so the later Paint has to do without it.
    delete[] pixels;
    if (!image) return nullptr;
    const SIZE size = image->GetSize();
    Check(size.cx == 64 && size.cy == 32, "GetSize of the picture");
    // The source takes its own reference on the image. The one from CreateImageWithBits stays with
    // this function and passes to the caller, who must Drop it.
    FrameSource* source = new FrameSource(image);
    Check(s.presenter->SetInputFrame(source, INVALIDATE_REPAINT) == 0, "SetInputFrame");
    source->Release();
    return image;
}

// Little-endian: bytes 40 01 00 00 give 320. The top byte is widened before the shift, since a
// value of 0x80 or more would not fit a signed int.
uint32_t ReadU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Subtracts the smaller from the larger, so the difference is never negative: 224 against 222
// passes, 224 against 221 does not.
bool Near(uint8_t a, uint8_t b) { return (a > b ? a - b : b - a) <= 2; }

// One presentation: paint the picture, capture the canvas, check its centre
// pixel has the picture's colour, present.
void PaintCaptureAndPresent(Session& s, uint32_t bgra, const char* when) {
    ICanvas* canvas = nullptr;
    // `when` tells the first presentation from the one after the reset in a failure line.
    Check(s.chain->BeginPresent(&canvas) == 0 && canvas, when);
    if (!canvas) return;
    const SIZE size = canvas->GetSize();
    Check(size.cx == kWidth && size.cy == kHeight, "the canvas has the window's size");
    Check(s.layer->Paint(canvas) == 0, "Paint");
    IMemoryBuffer* bmp = nullptr;
    // The capture belongs between Paint and EndPresent, while the canvas is still the one being
    // drawn.
    Check(s.chain->GetCurrentImage(canvas, &bmp) == 0 && bmp, "GetCurrentImage");
    if (bmp) {
        const uint8_t* file = bmp->GetData();
        // Fields of the bitmap headers: byte 10 holds where the pixels start, 18 the width, 22 the
        // height and 28 the bits per pixel.
        const uint32_t offset = ReadU32(file + 10);
        const int32_t width = static_cast<int32_t>(ReadU32(file + 18));
        const int32_t height = static_cast<int32_t>(ReadU32(file + 22));
        Check(file[0] == 'B' && file[1] == 'M' && width == kWidth && height == kHeight && file[28] == 32,
              "the capture is a 32-bit BMP of the canvas");
        // Rows are stored bottom-up; the centre is inside the picture in any display mode.
        const uint8_t* centre = file + offset + (static_cast<uint32_t>(height / 2) * width + width / 2) * 4;
        // At 320 x 240 the centre is pixel 120 * 320 + 160 = 38560, or 154240 bytes into the
        // pixels. The file stores blue first and `bgra` has blue in its low byte, so 0xFF2080E0
        // must read E0, 80, 20, each within 2.
        const bool matches = Near(centre[0], bgra & 0xFF) && Near(centre[1], (bgra >> 8) & 0xFF) &&
                             Near(centre[2], (bgra >> 16) & 0xFF);
        if (!matches) Print("centre pixel B=%u G=%u R=%u\n", centre[0], centre[1], centre[2]);
        Check(matches, "the captured centre pixel is the picture's colour");
        bmp->Release();
    }
    // The canvas is handed back before this function's reference goes, since EndPresent still
    // needs it.
    Check(s.chain->EndPresent(canvas) == 0, "EndPresent");
    canvas->Release();
}

void CheckHdr10RoundTrip(Session& s) {
    IImageFrame* frame = nullptr;
    Check(s.images->CreateImage(16, 16, &frame, false) == 0 && frame, "CreateImage");
    if (!frame) return;
    // The nonzero values all differ, so two of them exchanged on the way would show in the byte
    // comparison.
    Hdr10MetaData record = {1, 0, 34000, 16000, 13250, 34500, 7500, 3000, 15635, 16450, 0, 10000000, 50, 1000, 400};
    frame->SetHDR10MetaData(record);
    const Hdr10MetaData back = frame->GetHDR10MetaData();
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&record);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&back);
    bool same = true;
    for (size_t i = 0; i < sizeof record; ++i) same = same && a[i] == b[i];
    Check(same, "GetHDR10MetaData gives back the record set");
    frame->Release();
}

void LoseAndResetDevice(Session& s) {
    IVideoDeviceEventCallback* dependants[] = {s.chain, s.images, s.layer};
    // Two separate loops around the reset: every dependant hears of the loss before the device is
    // reset, and of the reset only after ResetDevice has returned. In one joined loop the first
    // would be told of a reset that had not happened yet.
    for (IVideoDeviceEventCallback* dependant : dependants) dependant->OnDeviceLost();
    Check(s.device->ResetDevice() == 0, "ResetDevice");
    for (IVideoDeviceEventCallback* dependant : dependants) dependant->OnDeviceReset();
}

bool Open(Session& s, HWND window) {
    HMODULE module = LoadLibraryW(L"OrvaDX11Renderer.dll");
    Check(module != nullptr, "the module loads");
    if (!module) return false;
    // Has to follow the load, because GetModuleHandleW finds only libraries already in the
    // process.
    Check(CommonLibraryIsTheStandIn(), "the module is bound to the Microsoft-ABI OrvaCommon.dll");
    using GetFactory = VideoDeviceFactory* (*)();
    auto entry = reinterpret_cast<GetFactory>(reinterpret_cast<void*>(GetProcAddress(module, "Orva_GetVideoDeviceFactory")));
    // A missing export leaves `entry` null, which becomes a failed check instead of a call through
    // null.
    s.factory = entry ? entry() : nullptr;
    Check(s.factory != nullptr, "the export gives the factory");
    if (!s.factory) return false;

    s.logger = new HostLogger(kPrefix);
    // Checked before the provider and the module see the logger, while the host's reference is the
    // only one.
    CheckLoggerLayout(s.logger);
    s.attributes = new SmallAttributes();
    LoggerProvider* provider = new LoggerProvider(s.logger, kPrefix);
    s.attributes->SetUnknown(OrvaPlayer::Common::ATTR_LOGGER_PROVIDER, provider);
    // The store holds its own reference, so the provider now lives as long as its entry there.
    provider->Release();

    Check(s.factory->CreateVideoDevice(reinterpret_cast<uint64_t>(window), s.attributes, &s.device) == 0 && s.device,
          "CreateVideoDevice");
    if (!s.device) return false;
    Check(s.factory->CreateCanvasChain(s.device, s.attributes, &s.chain) == 0 && s.chain, "CreateCanvasChain");
    Check(s.factory->CreateImageFactory(s.device, s.attributes, &s.images) == 0 && s.images, "CreateImageFactory");
    InvalidateSink* sink = new InvalidateSink();
    HostServices* services = new HostServices();
    PresentationContext* context = new PresentationContext(sink, services, s.device);
    // The context holds a reference to each of these, so the host can let go of its own at once.
    sink->Release();
    services->Release();
    Check(s.factory->CreatePresenter(context, s.attributes, &s.presenter) == 0 && s.presenter, "CreatePresenter");
    context->Release();
    // QueryInterface adds a reference, so `layer` and `presenter` are released separately even if
    // they are one object.
    if (s.presenter) s.presenter->QueryInterface(IID_IPresentLayer, reinterpret_cast<void**>(&s.layer));
    Check(s.layer != nullptr, "the presenter answers IPresentLayer");
    return s.chain && s.images && s.layer;
}

// Reverse order of creation: the presenter, images and chain go before the device they were made
// from. The attributes come last, and their destructor clears the entries, the logger provider
// among them.
void Close(Session& s) {
    Drop(s.layer);
    Drop(s.presenter);
    Drop(s.images);
    Drop(s.chain);
    Drop(s.device);
    Drop(s.attributes);
}

// The vendor the adapter itself reports through DXGI; 0 when it cannot be read.
UINT AdapterVendor(IVideoDevice* device) {
    const IID kD3D11Device = {0xDB6F6DDB, 0xAC77, 0x4E88, {0x82, 0x53, 0x81, 0x9D, 0xF9, 0xBB, 0xF1, 0x40}};
    const IID kDxgiDevice = {0x54EC77FA, 0x1377, 0x44E6, {0x8C, 0x32, 0x88, 0xFD, 0x5F, 0x44, 0xC8, 0x4C}};
    ID3D11Device* d3d = nullptr;
    if (device->GetService(VIDEO_DEVICE_SERVICE, kD3D11Device, reinterpret_cast<void**>(&d3d)) != 0 || !d3d) return 0;
    UINT vendor = 0;
    IDXGIDevice* dxgi = nullptr;
    // Goes from the Direct3D device to its DXGI device, then the adapter and its description. Each
    // interface is released in the block that got it, and `vendor` stays 0 if any step fails.
    if (SUCCEEDED(d3d->QueryInterface(kDxgiDevice, reinterpret_cast<void**>(&dxgi))) && dxgi) {
        IDXGIAdapter* adapter = nullptr;
        DXGI_ADAPTER_DESC desc = {};
        if (SUCCEEDED(dxgi->GetAdapter(&adapter)) && adapter) {
            if (SUCCEEDED(adapter->GetDesc(&desc))) vendor = desc.VendorId;
            adapter->Release();
        }
        dxgi->Release();
    }
    d3d->Release();
    return vendor;
}

int DriveTheModule(Session& s) {
    ICardType* card = nullptr;
    Check(s.device->GetService(VIDEO_DEVICE_SERVICE, IID_ICardType, reinterpret_cast<void**>(&card)) == 0 && card,
          "GetService gives ICardType");
    if (card) {
        // Whatever the adapter is, its flags follow the vendor it reports.
        const UINT vendor = AdapterVendor(s.device);
        Check(vendor != 0, "the adapter's vendor can be read");
        // An adapter reporting 0x8086 must answer false to the first question and true to the
        // second; one from a third vendor must answer false to both.
        Check(card->IsNvidiaCard() == (vendor == 0x10DE) && card->IsIntelCard() == (vendor == 0x8086),
              "the card type follows the adapter's vendor");
        card->Release();
    }

    IImageFrame* first = ShowPicture(s, 0xFF2080E0);
    PaintCaptureAndPresent(s, 0xFF2080E0, "BeginPresent");
    CheckHdr10RoundTrip(s);

    LoseAndResetDevice(s);
    // A frame of the old device is not drawn any more; the host brings a new one.
    IImageFrame* second = ShowPicture(s, 0xFF60C030);
    PaintCaptureAndPresent(s, 0xFF60C030, "BeginPresent after the reset");
    Drop(first);
    Drop(second);

    // Without this check the next one would also hold for a logger that was never called, as 0 ==
    // 0.
    Check(s.logger->Writes() > 0, "the module wrote to the host's logger");
    Check(s.logger->PrefixedWrites() == s.logger->Writes(), "every message starts with the host's prefix");

    Close(s);
    // The 1 left is the host's own reference from `new`. The check is meaningful only after Close,
    // which drops the objects that may hold others.
    Check(s.logger->GetSharedCount() == 1, "every reference the module took on the logger is dropped");
    Check(HostLogger::Destroyed() == 0, "the logger lives while the host holds it");
    // From here on `s.logger` must not be used; the next check reads a static counter.
    OrvaPlayer::Common::ReleaseLoggerRef(s.logger);
    Check(HostLogger::Destroyed() == 1, "the host's last release destroys the logger once");

    // Both formats are given the count; the success text has no placeholder and ignores it.
    Print(g_failures ? "msabi host: %d failure(s)\n" : "msabi host: OK\n", g_failures);
    return g_failures ? 1 : 0;
}

// Hands the module an object of the host's own where one of its own is
// required; returning from here means the module did not stop.
int HandInForeignObject(Session& s, const wchar_t* what) {
    // Gives the layer an input frame, so that the foreign-paint case calls Paint with a picture in
    // place.
    IImageFrame* picture = ShowPicture(s, 0xFF808080);
    ForeignCanvas* canvas = new ForeignCanvas();
    ForeignVideoDevice* device = new ForeignVideoDevice();
    // No result is looked at in these branches: the expected outcome is that the call does not
    // return.
    if (SameText(what, L"foreign-paint")) {
        s.layer->Paint(canvas);
    } else if (SameText(what, L"foreign-capture")) {
        IMemoryBuffer* bmp = nullptr;
        s.chain->GetCurrentImage(canvas, &bmp);
    } else if (SameText(what, L"foreign-chain")) {
        ICanvasChain* chain = nullptr;
        s.factory->CreateCanvasChain(device, s.attributes, &chain);
    } else if (SameText(what, L"foreign-images")) {
        IImageFactory* images = nullptr;
        s.factory->CreateImageFactory(device, s.attributes, &images);
    } else {
        Print("unknown case\n");
    }
    // Also reached for an unknown case. The exit code 1 keeps both apart from the 3 of a fatal
    // stop.
    Print("msabi host: the module went on with a foreign object\n");
    Drop(picture);
    return 1;
}

// Points into the process's own command line, so nothing is freed; null when the program was
// started without an argument.
const wchar_t* LastArgument() {
    const wchar_t* line = GetCommandLineW();
    const wchar_t* last = nullptr;
    bool quoted = false;
    for (const wchar_t* p = line; *p; ++p) {
        if (*p == L'"') quoted = !quoted;
        // A space counts only outside quotes and only before another character, so blanks in a
        // quoted program path, doubled blanks and a trailing one start no argument.
        if (!quoted && *p == L' ' && p[1] && p[1] != L' ') last = p + 1;
    }
    return last;
}

int Run() {
    HWND window = MakeWindow();
    Check(window != nullptr, "the window exists");
    Session session;
    // The failed checks have already named the step; nothing is released here, as the process ends
    // next.
    if (!Open(session, window)) {
        Print("msabi host: could not open the module\n");
        return 1;
    }
    const wchar_t* argument = LastArgument();
    return argument ? HandInForeignObject(session, argument) : DriveTheModule(session);
}

}  // namespace
}  // namespace MsAbi

// The entry point itself, with no runtime start-up before it: no static constructors are run, so
// globals here must be constant-initialised, as `g_failures` is. EndProcess does not return, so
// neither does this.
extern "C" void mainCRTStartup() { MsAbi::EndProcess(MsAbi::Run()); }
