/*
 * Owns the Direct3D 11 device and its immediate context, and records what the adapter can do: its
 * description, vendor, decoding and HDR capabilities. The constructor and ResetDevice both go
 * through TryCreateDevices to _CreateDevices, which makes the device, identifies the adapter and
 * then runs the two capability checks, as these need the device and the vendor. Other code fetches
 * the device through GetService. ResetDevice and the capability getters share m_lock, so a getter
 * waits while a reset is rebuilding the device. The same lock covers a list of held windows, used
 * to keep two holders off one window.
 */
#include "device/DX11VideoDevice.h"

#include <dxgi1_6.h>
#include <oleauto.h>

#include <algorithm>
#include <vector>

#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "device/AdapterIdentity.h"
#include "device/DecoderProfiles.h"
#include "device/HdrCapsRules.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/SlotBoundary.h"
#include "frame/StructuredExceptionGuard.h"

ORVA_SOURCE_FILE(L"DX11VideoDevice");

namespace OrvaMediaAPI::Impl {

namespace {

constexpr const wchar_t* kCreateInstance = L"OrvaMediaAPI::Impl::DX11VideoDevice::CreateInstance";
constexpr const wchar_t* kConstructor = L"OrvaMediaAPI::Impl::DX11VideoDevice::DX11VideoDevice";
constexpr const wchar_t* kCreateDevices = L"OrvaMediaAPI::Impl::DX11VideoDevice::_CreateDevices";
constexpr const wchar_t* kTryResetDevice = L"OrvaMediaAPI::Impl::DX11VideoDevice::_TryResetDevice";
constexpr const wchar_t* kGetService = L"OrvaMediaAPI::Impl::DX11VideoDevice::GetService";
constexpr const wchar_t* kResetDevice = L"OrvaMediaAPI::Impl::DX11VideoDevice::ResetDevice";
constexpr const wchar_t* kGetAdapterDescription = L"OrvaMediaAPI::Impl::DX11VideoDevice::GetAdapterDescription";
constexpr const wchar_t* kCheckHardwareDecoding = L"OrvaMediaAPI::Impl::DX11VideoDevice::CheckHardwareDecoding";
constexpr const wchar_t* kCheckHdrCapabilities = L"OrvaMediaAPI::Impl::DX11VideoDevice::CheckHdrCapabilities";

constexpr UINT kD3D11SdkVersion = 7;
constexpr uint32_t kProcessorFeatureHdr10Metadata = 0x800;

// 100-nanosecond ticks of a monotonic clock.
int64_t NowTicks() {
    LARGE_INTEGER counter = {}, frequency = {};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart <= 0) return 0;
    // Whole seconds and the rest are scaled apart because counter * 10000000 would overflow 64
    // bits after about 25 hours at 10 MHz. At 3 MHz a counter of 7500000 gives 2 seconds and a
    // rest of 1500000, so 20000000 + 5000000 = 25000000 ticks.
    const int64_t seconds = counter.QuadPart / frequency.QuadPart;
    const int64_t rest = counter.QuadPart % frequency.QuadPart;
    return seconds * 10000000 + rest * 10000000 / frequency.QuadPart;
}

}  // namespace

int32_t DX11VideoDevice::CreateInstance(uint64_t window, OrvaPlayer::Common::IAttributes* attributes,
                                        LoggerHolder&& logger, IVideoDevice** device) {
    // The caller must pass the address of a null pointer, so that an instance it already holds is
    // not overwritten. Failure inside the constructor comes back through its last parameter,
    // result.
    ORVA_GUARD(device != nullptr && *device == nullptr, kCreateInstance);
    return ConstructInstance<DX11VideoDevice>(device, window, attributes, std::move(logger));
}

DX11VideoDevice::DX11VideoDevice(uint64_t window, OrvaPlayer::Common::IAttributes* attributes, LoggerHolder&& logger,
                                 int32_t* result)
    : m_window(window), m_logger(std::move(logger)) {
    // Must be read before TryCreateDevices, which refuses an output without HDR when this is set.
    // A missing key or a failed GetBool leaves m_hdrRequired as it was initialised.
    if (attributes && attributes->HasKey(ATTR_REQUIRE_HDR)) {
        bool required = false;
        if (attributes->GetBool(ATTR_REQUIRE_HDR, &required) >= 0) m_hdrRequired = required;
    }
    // Not shared yet: no lock needed.
    *result = TryCreateDevices();
    if (*result < 0) {
        // Creation can fail after the device exists, for example when HDR is required and not
        // found, so whatever was made is dropped here.
        ReleaseDevices();
        ORVA_LOG(m_logger, LOG_ERROR, kConstructor) << "TryCreateDevices failed: qr = " << *result;
    }
}

DX11VideoDevice::~DX11VideoDevice() { ReleaseDevices(); }

// COM needs one fixed IUnknown pointer per object. The class has more than one interface base, so
// the cast names IVideoDevice as the one that supplies it.
void* DX11VideoDevice::FindInterface(REFIID iid) {
    // ICardType is handed out by GetService only.
    if (IsEqualIID(iid, IID_IUnknown)) return static_cast<IVideoDevice*>(this);
    if (IsEqualIID(iid, IID_IVideoDevice)) return static_cast<IVideoDevice*>(this);
    if (IsEqualIID(iid, kOwnClassId)) return this;
    return nullptr;
}

int32_t DX11VideoDevice::TryCreateDevices() {
    return RunGuarded([this] { return _CreateDevices(); }, ERR_DEVICE_EXCEPTION);
}

// Runs without m_lock from the constructor and with it held from ResetDevice. A std::mutex must
// not be locked twice by one thread, so nothing called from here may take m_lock, which rules out
// GetHdrCaps and GetDecodingCaps.
int32_t DX11VideoDevice::_CreateDevices() {
    // With a single level in the list, an adapter that does not reach 11.1 makes creation fail
    // instead of yielding a device of a lower level.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1};
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_VIDEO_SUPPORT, levels,
                                   1, kD3D11SdkVersion, m_spD3D11Device.ReleaseAndGetAddressOf(), &m_featureLevel,
                                   m_spImmediateContext.ReleaseAndGetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_DEVICE_CREATE, m_logger, kCreateDevices,
                                      L"D3D11CreateDevice failed: hr = 0x%.8X"))
        return qr;
    ORVA_LOG(m_logger, LOG_INFO, kCreateDevices) << "FeatureLevel: " << static_cast<int32_t>(m_featureLevel);

    // The converters, the presenter and the canvas chain share the context
    // from the host's threads.
    ComPtr<ID3D10Multithread> spMultithread;
    if (SUCCEEDED(m_spD3D11Device.As(&spMultithread))) spMultithread->SetMultithreadProtected(TRUE);

    ComPtr<IDXGIDevice> spDXGIDevice;
    hr = m_spD3D11Device.As(&spDXGIDevice);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_FAILED, m_logger, kCreateDevices,
                                      L"QueryInterface IDXGIDevice failed: hr = 0x%.8X\r\n"))
        return qr;
    ComPtr<IDXGIAdapter> spAdapter;
    hr = spDXGIDevice->GetAdapter(spAdapter.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_FAILED, m_logger, kCreateDevices,
                                      L"GetAdapter failed: hr = 0x%.8X\r\n"))
        return qr;
    DXGI_ADAPTER_DESC desc = {};
    if (FAILED(spAdapter->GetDesc(&desc))) return ERR_FAILED;

    // The description need not be terminated within its array.
    const size_t capacity = sizeof(desc.Description) / sizeof(desc.Description[0]);
    size_t length = 0;
    while (length < capacity && desc.Description[length] != L'\0') ++length;
    m_adapterDescription = TrimSpaces(std::wstring(desc.Description, length));

    const uint32_t vendor = FindKnownVendor(desc.VendorId);
    if (vendor != 0) m_vendor = vendor;
    if (m_vendor == VENDOR_INTEL) {
        m_intelCard = true;
    } else if (m_vendor == VENDOR_NVIDIA) {
        m_nvidiaCard = true;
    }
    ORVA_LOG(m_logger, LOG_INFO, kCreateDevices) << "Use adapter " << m_adapterDescription << "("
                                                 << static_cast<uint32_t>(desc.VendorId) << ":"
                                                 << static_cast<uint32_t>(desc.DeviceId) << ")";

    CheckHardwareDecoding();
    CheckHdrCapabilities();

    // The device itself works at this point but is refused with the same code as a failed
    // D3D11CreateDevice, so a caller can treat both alike. HDR_CAPS_SHADER alone does not pass
    // this test.
    if (m_hdrRequired && !(m_hdrCaps & HDR_CAPS_SUPPORTED_AND_ENABLED)) {
        ORVA_LOG(m_logger, LOG_INFO, kCreateDevices) << "Not support HDR, use DX9.";
        return ERR_DEVICE_CREATE;
    }
    return 0;
}

void DX11VideoDevice::ReleaseDevices() {
    if (m_spImmediateContext) {
        {
            // The lock is built on the raw context pointer, so the inner block ends it before the
            // context is released below. ClearState unbinds the resources, and Flush lets Direct3D
            // carry out destruction that it otherwise puts off.
            MultithreadLock lock(m_spImmediateContext.Get());
            m_spImmediateContext->ClearState();
            m_spImmediateContext->Flush();
        }
        m_spImmediateContext = nullptr;
    }
    m_spD3D11Device = nullptr;
}

// The caller holds m_lock. Code that fetched the device through GetService has its own reference
// to the old one, which this does not replace, so it must fetch the device again after a reset.
int32_t DX11VideoDevice::_TryResetDevice() {
    ReleaseDevices();
    const int32_t result = TryCreateDevices();
    if (result < 0) ORVA_LOG(m_logger, LOG_ERROR, kTryResetDevice) << Format(L"CreateDevices failed: qr = %d\r\n", result);
    return result;
}

void DX11VideoDevice::CheckHardwareDecoding() {
    ORVA_LOG(m_logger, LOG_INFO, kCheckHardwareDecoding) << "Check hardware decoding capabilities...";
    uint32_t flags = 0;
    ComPtr<ID3D11VideoDevice> spVideoDevice;
    if (FAILED(m_spD3D11Device.As(&spVideoDevice))) {
        ORVA_LOG(m_logger, LOG_INFO, kCheckHardwareDecoding) << "QueryInterface ID3D11VideoDevice failed!";
        return;
    }
    const UINT count = spVideoDevice->GetVideoDecoderProfileCount();
    for (UINT index = 0; index < count; ++index) {
        GUID profile = {};
        if (FAILED(spVideoDevice->GetVideoDecoderProfile(index, &profile))) {
            ORVA_LOG(m_logger, LOG_INFO, kCheckHardwareDecoding) << "GetVideoDecoderProfile failed!";
            break;
        }
        // A profile that is not in the table is passed over. The flags gather in a local first, so
        // when the enumeration breaks off, the profiles found until then still reach
        // m_decodingCaps.
        if (const DecoderProfileEntry* entry = FindDecoderProfile(profile)) {
            ORVA_LOG(m_logger, LOG_INFO, kCheckHardwareDecoding) << "Support " << entry->name;
            flags |= entry->flag;
        }
    }
    for (const std::wstring& line : DecodingSummaryLines(flags)) {
        ORVA_LOG(m_logger, LOG_INFO, kCheckHardwareDecoding) << line;
    }
    m_decodingCaps = flags;
}

void DX11VideoDevice::CheckHdrCapabilities() {
    const int64_t start = NowTicks();
    // The plain assignment clears the bits of an earlier device, so after a reset the result rests
    // on this run alone. HDR_CAPS_SHADER is the base that stays whatever the checks below find.
    m_hdrCaps = HDR_CAPS_SHADER;

    ComPtr<IDXGIFactory2> spFactory;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(spFactory.GetAddressOf())))) {
        ORVA_LOG(m_logger, LOG_INFO, kCheckHdrCapabilities)
            << "CreateDXGIFactory1 failed, unable to check HDR capabilities.";
    } else {
        // Every output of every adapter, in enumeration order.
        std::vector<ComPtr<IDXGIOutput>> outputs;
        // Runs parallel to outputs: entry i is the desktop rectangle of outputs[i]. An output
        // whose GetDesc fails is left out of both, so the index from ChooseOutput fits either.
        std::vector<RECT> desktops;
        ComPtr<IDXGIAdapter1> spAdapter;
        // The device's own adapter is not enough: on a machine with two graphics chips the window
        // can be on an output of the other one.
        for (UINT a = 0; SUCCEEDED(spFactory->EnumAdapters1(a, spAdapter.ReleaseAndGetAddressOf())); ++a) {
            ComPtr<IDXGIOutput> spOutput;
            // Any failure ends the adapter's list, not only DXGI_ERROR_NOT_FOUND.
            for (UINT o = 0; SUCCEEDED(spAdapter->EnumOutputs(o, spOutput.ReleaseAndGetAddressOf())); ++o) {
                DXGI_OUTPUT_DESC outputDesc = {};
                if (FAILED(spOutput->GetDesc(&outputDesc))) continue;
                outputs.push_back(spOutput);
                desktops.push_back(outputDesc.DesktopCoordinates);
            }
        }
        // A window handle that is gone reads as an empty rectangle, which
        // takes the first output.
        RECT window = {};
        if (!GetWindowRect(reinterpret_cast<HWND>(m_window), &window)) window = RECT{};
        const int best = ChooseOutput(window, desktops);
        if (best >= 0) {
            ComPtr<IDXGIOutput6> spOutput6;
            if (FAILED(outputs[best].As(&spOutput6))) {
                ORVA_LOG(m_logger, LOG_INFO, kCheckHdrCapabilities)
                    << "Query IDXGIOutput6 failed, unable to check HDR capabilities.";
            } else {
                // DXGI reports the colour space tested below, BT.2020 with the PQ curve, while HDR
                // is switched on for the output. A monitor that could show HDR but has it off in
                // Windows does not get the bit.
                DXGI_OUTPUT_DESC1 desc1 = {};
                if (FAILED(spOutput6->GetDesc1(&desc1))) {
                    ORVA_LOG(m_logger, LOG_INFO, kCheckHdrCapabilities)
                        << "GetDesc1 failed, unable to check HDR capabilities.";
                } else if (desc1.ColorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020) {
                    m_hdrCaps |= HDR_CAPS_SUPPORTED_AND_ENABLED;
                }
            }
        }
    }

    if (m_vendor == VENDOR_INTEL) {
        ComPtr<ID3D11VideoDevice> spVideoDevice;
        if (FAILED(m_spD3D11Device.As(&spVideoDevice))) {
            ORVA_LOG(m_logger, LOG_INFO, kCheckHdrCapabilities)
                << "Query VideoDevice failed, unable to check processor capabilities.";
        } else {
            // A 16 x 16 progressive sample at 30 frames/s is enough to create the enumerator,
            // which serves just to read the feature bits; no picture is processed.
            D3D11_VIDEO_PROCESSOR_CONTENT_DESC content = {};
            content.InputFrameFormat = D3D11_VIDEO_FRAME_FORMAT_PROGRESSIVE;
            content.InputFrameRate = {30, 1};
            content.InputWidth = 16;
            content.InputHeight = 16;
            content.OutputFrameRate = {30, 1};
            content.OutputWidth = 16;
            content.OutputHeight = 16;
            content.Usage = D3D11_VIDEO_USAGE_PLAYBACK_NORMAL;
            ComPtr<ID3D11VideoProcessorEnumerator> spEnumerator;
            if (FAILED(spVideoDevice->CreateVideoProcessorEnumerator(&content, spEnumerator.GetAddressOf()))) {
                ORVA_LOG(m_logger, LOG_INFO, kCheckHdrCapabilities)
                    << "Create ProcessorEnum failed, unable to check processor capabilities.";
            } else {
                D3D11_VIDEO_PROCESSOR_CAPS caps = {};
                if (SUCCEEDED(spEnumerator->GetVideoProcessorCaps(&caps)) &&
                    (caps.FeatureCaps & kProcessorFeatureHdr10Metadata)) {
                    m_hdrCaps |= HDR_CAPS_PROCESSOR;
                }
            }
        }
    }

    // Stops at the first format that does not do what HDR10 output needs.
    UINT support = 0;
    // The formats have the last word: if R10G10B10A2 or P010 falls short, the bits found above are
    // taken away again. With m_hdrRequired set, _CreateDevices then fails even when the window's
    // output is running in HDR.
    if (FAILED(m_spD3D11Device->CheckFormatSupport(DXGI_FORMAT_R10G10B10A2_UNORM, &support))) {
        m_hdrCaps = HDR_CAPS_SHADER;
        ORVA_LOG(m_logger, LOG_INFO, kCheckHdrCapabilities)
            << "CheckFormatSupport failed, unable to check HDR capabilities.";
    } else if (!HasRequiredSupport(support, RGB10A2_REQUIRED_SUPPORT)) {
        m_hdrCaps = HDR_CAPS_SHADER;
        ORVA_LOG(m_logger, LOG_INFO, kCheckHdrCapabilities) << "Device not support required usage of rgb10a2 format.";
    } else if (FAILED(m_spD3D11Device->CheckFormatSupport(DXGI_FORMAT_P010, &support))) {
        m_hdrCaps = HDR_CAPS_SHADER;
        ORVA_LOG(m_logger, LOG_INFO, kCheckHdrCapabilities)
            << "CheckFormatSupport failed, unable to check HDR capabilities.";
    } else if (!HasRequiredSupport(support, P010_REQUIRED_SUPPORT)) {
        m_hdrCaps = HDR_CAPS_SHADER;
        ORVA_LOG(m_logger, LOG_INFO, kCheckHdrCapabilities) << "Device not support required usage of p010 format.";
    }

    ORVA_LOG(m_logger, LOG_INFO, kCheckHdrCapabilities) << HdrCapsSummary(m_hdrCaps);
    // A millisecond is 10000 ticks, so 123456 ticks are logged as about 12.35 ms.
    const float elapsedMs = static_cast<float>(NowTicks() - start) / 10000.0f;
    ORVA_LOG(m_logger, LOG_INFO, kCheckHdrCapabilities) << "CheckHdrCapabilities spent " << elapsedMs << "ms";
}

uint32_t DX11VideoDevice::GetDeviceType() { return VIDEO_DEVICE_TYPE_D3D11; }

uint32_t DX11VideoDevice::GetDecodingCaps() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_decodingCaps;
}

// The slots that log or rebuild the devices run inside the slot boundary.
int32_t DX11VideoDevice::GetService(REFGUID service, REFIID riid, void** object) {
    return ORVA_SLOT_BOUNDARY(m_logger, kGetService).Run([&] { return _GetService(service, riid, object); });
}

int32_t DX11VideoDevice::_GetService(REFGUID service, REFIID riid, void** object) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!object) {
        ORVA_LOG(m_logger, LOG_ERROR, kGetService) << "Invalid argument: object is null";
        return ERR_INVALID_ARGUMENT;
    }
    const bool primary = IsEqualGUID(service, VIDEO_DEVICE_SERVICE);
    const bool secondary = IsEqualGUID(service, SECONDARY_DEVICE_SERVICE);
    // Both services give the same device, and QueryInterface adds the reference that the caller
    // must release. When ERR_NO_DEVICE is returned, *object has not been written.
    if ((primary || secondary) && IsEqualIID(riid, __uuidof(ID3D11Device))) {
        if (!m_spD3D11Device) return ERR_NO_DEVICE;
        m_spD3D11Device->QueryInterface(riid, object);
        return 0;
    }
    if (primary && IsEqualIID(riid, IID_ICardType)) {
        // The conversion to ICardType must come before the pointer is stored as void*, since that
        // base can lie at another address than the object itself. The AddRef is the caller's
        // reference.
        ICardType* cardType = this;
        cardType->AddRef();
        *object = cardType;
        return 0;
    }
    return ERR_NO_DEVICE;
}

int32_t DX11VideoDevice::ResetDevice() {
    return ORVA_SLOT_BOUNDARY(m_logger, kResetDevice).Run([&] {
        // Held for the whole rebuild, so GetService cannot hand out a device in the middle of it.
        std::lock_guard<std::mutex> lock(m_lock);
        return _TryResetDevice();
    });
}

int32_t DX11VideoDevice::GetAdapterDescription(BSTR* description) {
    return ORVA_SLOT_BOUNDARY(m_logger, kGetAdapterDescription).Run([&] {
        return _GetAdapterDescription(description);
    });
}

int32_t DX11VideoDevice::_GetAdapterDescription(BSTR* description) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!description) {
        ORVA_LOG(m_logger, LOG_ERROR, kGetAdapterDescription) << "Invalid argument: description is null";
        return ERR_INVALID_ARGUMENT;
    }
    // The argument goes both ways: it must hold null or a valid BSTR, because an old string is
    // freed before the new one is stored. The caller owns the new string.
    if (*description) {
        SysFreeString(*description);
        *description = nullptr;
    }
    *description = SysAllocString(m_adapterDescription.c_str());
    return *description ? 0 : ERR_OUT_OF_MEMORY;
}

uint32_t DX11VideoDevice::GetHdrCaps() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hdrCaps;
}

int32_t DX11VideoDevice::SetWindow(uint64_t window) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Setting the same window again does not count as a change. HDR is not checked here: m_hdrCaps
    // still describes the output of the earlier window until ResetDevice runs the check with the
    // new handle.
    if (window != m_window) ++m_windowChanges;
    m_window = window;
    return 0;
}

void DX11VideoDevice::TakeWindow(uint64_t window) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Duplicates are kept, so a window taken twice needs two calls of LeaveWindow, which removes
    // one entry at a time and ignores a window that is not in the list.
    m_heldWindows.push_back(window);
}

void DX11VideoDevice::LeaveWindow(uint64_t window) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = std::find(m_heldWindows.begin(), m_heldWindows.end(), window);
    if (found != m_heldWindows.end()) m_heldWindows.erase(found);
}

bool DX11VideoDevice::MoveToWindow(uint64_t from, uint64_t to) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Test and change happen under one lock, so two callers cannot both move to the same free
    // window. With A and B held, moving A to C leaves C and B, while moving A to B returns false
    // and changes nothing.
    if (std::find(m_heldWindows.begin(), m_heldWindows.end(), to) != m_heldWindows.end()) return false;
    // A from that is not held is no error: to is then added as a new entry.
    auto found = std::find(m_heldWindows.begin(), m_heldWindows.end(), from);
    if (found != m_heldWindows.end()) *found = to;
    else m_heldWindows.push_back(to);
    return true;
}

bool DX11VideoDevice::IsNvidiaCard() { return m_nvidiaCard; }

bool DX11VideoDevice::IsIntelCard() { return m_intelCard; }

}  // namespace OrvaMediaAPI::Impl
