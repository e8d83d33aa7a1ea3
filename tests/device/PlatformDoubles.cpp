#include "tests/support/ComSlots.h"
#include "tests/device/PlatformDoubles.h"

#include <algorithm>
#include <cstring>

#if defined(_MSC_VER)
#include <intrin.h>
#define ORVA_TEST_RETURN_ADDRESS() _ReturnAddress()
#else
#define ORVA_TEST_RETURN_ADDRESS() __builtin_return_address(0)
#endif

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

namespace {

using QueryFunction = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, REFIID, void**);
using FormatFunction = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, DXGI_FORMAT, UINT*);
using AdapterDescFunction = HRESULT(STDMETHODCALLTYPE*)(IDXGIAdapter*, DXGI_ADAPTER_DESC*);
using Desc1Function = HRESULT(STDMETHODCALLTYPE*)(IDXGIOutput6*, DXGI_OUTPUT_DESC1*);
using OutputQueryFunction = HRESULT(STDMETHODCALLTYPE*)(IDXGIOutput*, REFIID, void**);
using GetAdapterFunction = HRESULT(STDMETHODCALLTYPE*)(IDXGIDevice*, IDXGIAdapter**);
using EnumOutputsFunction = HRESULT(STDMETHODCALLTYPE*)(IDXGIAdapter*, UINT, IDXGIOutput**);

// What the patched slots answer; one test process at a time uses them.
struct DoubleState {
    QueryFunction originalQuery = nullptr;
    VideoDeviceDouble* videoDevice = nullptr;
    IID refusedIid = {};
    // A success code here means that no interface is refused, and refusedIid is then not looked
    // at.
    HRESULT refusedResult = S_OK;
    HRESULT getAdapterResult = S_OK;
    HRESULT adapterDescResult = S_OK;
    bool reportAdapter = false;
    OutputQueryFunction originalOutputQuery = nullptr;
    FormatSupport formats;
    AdapterDescFunction originalAdapterDesc = nullptr;
    UINT vendor = 0;
    UINT device = 0;
    std::wstring description;
    Desc1Function originalDesc1 = nullptr;
    DXGI_COLOR_SPACE_TYPE colorSpace = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
    HRESULT desc1Result = S_OK;
    // Takes precedence over desc1Result, and stays set until the whole state is replaced.
    bool desc1Faults = false;
    CreateDeviceFunction originalCreate = nullptr;
    std::vector<FakeOutput*> outputs;
    EnumOutputsFunction originalEnumOutputs = nullptr;
    RECT windowRect = {};
    bool windowRectSucceeds = true;
    std::vector<HWND> windowRectQueries;
};
DoubleState g_state;

// Answers the device's QueryInterface. The video interface is settled first, so refusing it
// through refusedIid has no effect; other interfaces go to the original unless they are the
// refused one.
HRESULT STDMETHODCALLTYPE QueryWithVideoDevice(ID3D11Device* self, REFIID iid, void** object) {
    if (object && IsEqualIID(iid, __uuidof(ID3D11VideoDevice))) {
        // Without a stand-in the answer is a refusal, never the platform's
        // own video device: the outcome must not depend on the machine.
        *object = g_state.videoDevice ? static_cast<ID3D11VideoDevice*>(g_state.videoDevice) : nullptr;
        if (!g_state.videoDevice) return E_NOINTERFACE;
        g_state.videoDevice->AddRef();
        return S_OK;
    }
    if (FAILED(g_state.refusedResult) && object && IsEqualIID(iid, g_state.refusedIid)) {
        *object = nullptr;
        return g_state.refusedResult;
    }
    return g_state.originalQuery(self, iid, object);
}

HRESULT STDMETHODCALLTYPE FailingGetAdapter(IDXGIDevice*, IDXGIAdapter** adapter) {
    *adapter = nullptr;
    return g_state.getAdapterResult;
}

// Withholds just the IDXGIOutput6 interface and forwards the rest, so the output behaves like one
// from an older DXGI.
HRESULT STDMETHODCALLTYPE QueryWithoutOutput6(IDXGIOutput* self, REFIID iid, void** object) {
    if (object && IsEqualIID(iid, __uuidof(IDXGIOutput6))) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return g_state.originalOutputQuery(self, iid, object);
}

// Tells by the return address whether the call came from the executable. If the address belongs to
// no module, caller stays null and the answer is false.
bool CalledFromThisProgram(void* returnAddress) {
    HMODULE caller = nullptr;
    // The first flag makes the second argument an address instead of a module name. The other
    // leaves the module's reference count alone, so nothing has to be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(returnAddress), &caller);
    return caller == GetModuleHandleW(nullptr);
}

// Only the module's code, linked into this program, sees the listed outputs:
// Direct3D's own device creation enumerates outputs too and gets the real ones.
HRESULT STDMETHODCALLTYPE ListedOutputs(IDXGIAdapter* self, UINT index, IDXGIOutput** output) {
    if (!CalledFromThisProgram(ORVA_TEST_RETURN_ADDRESS())) return g_state.originalEnumOutputs(self, index, output);
    // DXGI_ERROR_NOT_FOUND is how EnumOutputs marks the end of the list. With an empty list the
    // very first index gets it.
    if (index >= g_state.outputs.size()) {
        *output = nullptr;
        return DXGI_ERROR_NOT_FOUND;
    }
    g_state.outputs[index]->AddRef();
    *output = g_state.outputs[index];
    return S_OK;
}

BOOL WINAPI ReportedWindowRect(HWND window, RECT* rect) {
    // Recorded before the outcome is decided, so failed queries show up in the list too.
    g_state.windowRectQueries.push_back(window);
    if (!g_state.windowRectSucceeds) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = g_state.windowRect;
    return TRUE;
}

HRESULT WINAPI FailingCreateFactory(REFIID, void** factory) {
    *factory = nullptr;
    return DXGI_ERROR_UNSUPPORTED;
}

// Replaces the original entirely. The support bits are written even when the scripted result is a
// failure, and formats other than the two known ones fail with 0.
HRESULT STDMETHODCALLTYPE ReportedFormatSupport(ID3D11Device*, DXGI_FORMAT format, UINT* support) {
    if (format == DXGI_FORMAT_R10G10B10A2_UNORM) {
        *support = g_state.formats.rgb10a2;
        return g_state.formats.rgb10a2Result;
    }
    if (format == DXGI_FORMAT_P010) {
        *support = g_state.formats.p010;
        return g_state.formats.p010Result;
    }
    *support = 0;
    return E_FAIL;
}

HRESULT STDMETHODCALLTYPE ReportedAdapterDesc(IDXGIAdapter* self, DXGI_ADAPTER_DESC* desc) {
    if (FAILED(g_state.adapterDescResult)) return g_state.adapterDescResult;
    // The real description is read first, so the fields not overwritten below keep the adapter's
    // own values.
    const HRESULT hr = g_state.originalAdapterDesc(self, desc);
    if (FAILED(hr) || !g_state.reportAdapter) return hr;
    desc->VendorId = g_state.vendor;
    desc->DeviceId = g_state.device;
    // copy() writes no terminator, so the zeroing provides it for names shorter than the array. A
    // longer name is cut at the array's capacity.
    std::memset(desc->Description, 0, sizeof(desc->Description));
    const size_t capacity = sizeof(desc->Description) / sizeof(desc->Description[0]);
    g_state.description.copy(desc->Description, std::min(capacity, g_state.description.size()));
    return hr;
}

// Checks in a fixed order: a fault first, then a scripted failure, then the real description with
// its colour space replaced. The desktop rectangle therefore remains that of the real output.
HRESULT STDMETHODCALLTYPE ReportedDesc1(IDXGIOutput6* self, DXGI_OUTPUT_DESC1* desc) {
    if (g_state.desc1Faults) {
        // Both volatiles keep the compiler from working out that the pointer is null and dropping
        // the write.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    if (FAILED(g_state.desc1Result)) return g_state.desc1Result;
    const HRESULT hr = g_state.originalDesc1(self, desc);
    if (SUCCEEDED(hr)) desc->ColorSpace = g_state.colorSpace;
    return hr;
}

}  // namespace

HRESULT FakeOutput::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // These interfaces form a single inheritance chain, so one IDXGIOutput6 pointer is a valid
    // answer for each of them.
    const IID* answered[] = {&IID_IUnknown,           &__uuidof(IDXGIObject),  &__uuidof(IDXGIOutput),
                             &__uuidof(IDXGIOutput1), &__uuidof(IDXGIOutput2), &__uuidof(IDXGIOutput3),
                             &__uuidof(IDXGIOutput4), &__uuidof(IDXGIOutput5), &__uuidof(IDXGIOutput6)};
    for (const IID* known : answered) {
        if (!IsEqualIID(iid, *known)) continue;
        AddRef();
        *object = static_cast<IDXGIOutput6*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeOutput::GetDesc(DXGI_OUTPUT_DESC* desc) {
    // On failure desc is left untouched. GetDesc1 does not look at descResult, so an output can
    // fail here and still describe itself there.
    if (FAILED(descResult)) return descResult;
    *desc = {};
    desc->DesktopCoordinates = desktop;
    desc->AttachedToDesktop = TRUE;
    return S_OK;
}

HRESULT FakeOutput::GetDesc1(DXGI_OUTPUT_DESC1* desc) {
    // Counted so that a test can see which output was asked for its colour space.
    ++desc1Calls;
    *desc = {};
    desc->DesktopCoordinates = desktop;
    desc->AttachedToDesktop = TRUE;
    desc->ColorSpace = colorSpace;
    return S_OK;
}

// Starts from a fresh state, then collects the real objects whose vtables are patched. The query
// slot is patched last and at once, so the machine's own video device is hidden even if a test
// scripts nothing. Without a device the constructor stops early, and nothing can be patched.
PlatformDoubles::PlatformDoubles() {
    g_state = DoubleState{};
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_1;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                      m_device.GetAddressOf(), nullptr, nullptr);
    if (!m_device) return;
    if (SUCCEEDED(m_device.As(&m_dxgiDevice))) m_dxgiDevice->GetAdapter(m_adapter.GetAddressOf());
    ComPtr<IDXGIFactory1> factory;
    ComPtr<IDXGIAdapter1> first;
    if (SUCCEEDED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(factory.GetAddressOf()))) &&
        SUCCEEDED(factory->EnumAdapters1(0, first.GetAddressOf())))
        first->EnumOutputs(0, m_output.GetAddressOf());
    PatchDeviceQuery();
}

PlatformDoubles::~PlatformDoubles() {
    m_windowRectPatch.reset();
    m_enumOutputsPatch.reset();
    m_factoryPatch.reset();
    m_outputQueryPatch.reset();
    m_getAdapterPatch.reset();
    m_createPatch.reset();
    m_desc1Patch.reset();
    m_adapterPatch.reset();
    m_formatPatch.reset();
    m_queryPatch.reset();
    g_state = DoubleState{};
}

void PlatformDoubles::AnswerVideoDevice(VideoDeviceDouble* fake) {
    g_state.videoDevice = fake;
    PatchDeviceQuery();
}

void PlatformDoubles::RefuseDeviceInterface(REFIID iid, HRESULT hr) {
    g_state.refusedIid = iid;
    g_state.refusedResult = hr;
    PatchDeviceQuery();
}

void PlatformDoubles::PatchDeviceQuery() {
    if (!m_queryPatch) {
        m_queryPatch = std::make_unique<VtablePatch>(m_device.Get(), OrvaTest::Slots::kQueryInterface,
                                                     reinterpret_cast<void*>(&QueryWithVideoDevice));
        g_state.originalQuery = m_queryPatch->OriginalAs<QueryFunction>();
    }
}

void PlatformDoubles::ReportFormatSupport(const FormatSupport& support) {
    g_state.formats = support;
    if (!m_formatPatch)
        m_formatPatch = std::make_unique<VtablePatch>(m_device.Get(), OrvaTest::Slots::Device::kCheckFormatSupport,
                                                      reinterpret_cast<void*>(&ReportedFormatSupport));
}

void PlatformDoubles::ReportAdapter(UINT vendor, UINT device, const std::wstring& description) {
    g_state.vendor = vendor;
    g_state.device = device;
    g_state.description = description;
    g_state.reportAdapter = true;
    PatchAdapterDesc();
}

// Shares its patch with ReportAdapter. The failure is checked first, so it wins over a scripted
// adapter until it is set to a success code.
void PlatformDoubles::FailAdapterDesc(HRESULT hr) {
    g_state.adapterDescResult = hr;
    PatchAdapterDesc();
}

void PlatformDoubles::FailGetAdapter(HRESULT hr) {
    g_state.getAdapterResult = hr;
    if (!m_getAdapterPatch)
        m_getAdapterPatch = std::make_unique<VtablePatch>(m_dxgiDevice.Get(), OrvaTest::Slots::Dxgi::kDeviceGetAdapter,
                                                          reinterpret_cast<void*>(&FailingGetAdapter));
}

void PlatformDoubles::RefuseOutput6() {
    if (m_outputQueryPatch) return;
    m_outputQueryPatch = std::make_unique<VtablePatch>(m_output.Get(), OrvaTest::Slots::kQueryInterface,
                                                       reinterpret_cast<void*>(&QueryWithoutOutput6));
    g_state.originalOutputQuery = m_outputQueryPatch->OriginalAs<OutputQueryFunction>();
}

// Keeps the raw pointers without owning them, so the caller's outputs must outlive the
// enumeration. A later call just replaces the list.
void PlatformDoubles::ListOutputs(const std::vector<FakeOutput*>& outputs) {
    g_state.outputs = outputs;
    if (m_enumOutputsPatch) return;
    m_enumOutputsPatch = std::make_unique<VtablePatch>(m_adapter.Get(), OrvaTest::Slots::Dxgi::kAdapterEnumOutputs,
                                                       reinterpret_cast<void*>(&ListedOutputs));
    g_state.originalEnumOutputs = m_enumOutputsPatch->OriginalAs<EnumOutputsFunction>();
}

bool PlatformDoubles::ReportWindowRect(const RECT& rect, bool succeeds) {
    g_state.windowRect = rect;
    g_state.windowRectSucceeds = succeeds;
    if (!m_windowRectPatch)
        m_windowRectPatch = std::make_unique<ImportPatch>(GetModuleHandleW(nullptr), "user32.dll", "GetWindowRect",
                                                          reinterpret_cast<void*>(&ReportedWindowRect));
    // An import patch needs the program to import the function, so the caller is told whether it
    // took hold.
    return m_windowRectPatch->Applied();
}

std::vector<HWND> PlatformDoubles::WindowRectQueries() const { return g_state.windowRectQueries; }

// By now the constructor has used the real factory to get its output, so that step is not
// affected.
void PlatformDoubles::FailCreateFactory() {
    if (!m_factoryPatch)
        m_factoryPatch = std::make_unique<ImportPatch>(GetModuleHandleW(nullptr), "dxgi.dll", "CreateDXGIFactory1",
                                                       reinterpret_cast<void*>(&FailingCreateFactory));
}

void PlatformDoubles::PatchAdapterDesc() {
    if (!m_adapterPatch) {
        m_adapterPatch = std::make_unique<VtablePatch>(m_adapter.Get(), OrvaTest::Slots::Dxgi::kAdapterGetDesc,
                                                       reinterpret_cast<void*>(&ReportedAdapterDesc));
        g_state.originalAdapterDesc = m_adapterPatch->OriginalAs<AdapterDescFunction>();
    }
}

namespace {
// The three GetDesc1 methods share this one patch and differ only in the state they set, so they
// can be combined in one test.
void PatchDesc1(std::unique_ptr<VtablePatch>& patch, IDXGIOutput* output) {
    if (patch) return;
    patch = std::make_unique<VtablePatch>(output, OrvaTest::Slots::Dxgi::kOutputGetDesc1, reinterpret_cast<void*>(&ReportedDesc1));
    g_state.originalDesc1 = patch->OriginalAs<Desc1Function>();
}
}  // namespace

void PlatformDoubles::ReportColorSpace(DXGI_COLOR_SPACE_TYPE colorSpace) {
    g_state.colorSpace = colorSpace;
    // Lifts a failure set earlier by FailGetDesc1; a scripted fault is not lifted.
    g_state.desc1Result = S_OK;
    PatchDesc1(m_desc1Patch, m_output.Get());
}

void PlatformDoubles::FailGetDesc1(HRESULT hr) {
    g_state.desc1Result = hr;
    PatchDesc1(m_desc1Patch, m_output.Get());
}

void PlatformDoubles::FaultInGetDesc1() {
    g_state.desc1Faults = true;
    PatchDesc1(m_desc1Patch, m_output.Get());
}

void PlatformDoubles::ReplaceCreateDevice(CreateDeviceFunction replacement, HMODULE module) {
    // The old patch goes first so that replacements do not stack up. A null replacement ends here
    // and leaves no patch in place.
    m_createPatch.reset();
    if (!replacement) return;
    m_createPatch = std::make_unique<ImportPatch>(module ? module : GetModuleHandleW(nullptr), "d3d11.dll",
                                                  "D3D11CreateDevice", reinterpret_cast<void*>(replacement));
    // Kept from the first patch on, so a later replacement, possibly in another module, does not
    // change what OriginalCreateDevice returns.
    if (!g_state.originalCreate) g_state.originalCreate = m_createPatch->OriginalAs<CreateDeviceFunction>();
}

// Gives a replacement something to forward to. Before the first patch the plain function is still
// the right answer.
CreateDeviceFunction PlatformDoubles::OriginalCreateDevice() {
    return g_state.originalCreate ? g_state.originalCreate : &D3D11CreateDevice;
}

}  // namespace OrvaTest
