// Stand-ins for what Wine's Direct3D cannot show: a video device with
// decoder profiles and a processor (VideoDeviceDouble of tests/support), an adapter of another vendor, an HDR10
// output, other format support, a failing or faulting device creation. They
// are put in place by patching the real objects' tables and the test
// program's imports, so the product runs unchanged.
#pragma once

#include <d3d11.h>
#include <dxgi1_6.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "frame/ComPtr.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/VideoDeviceDouble.h"
#include "tests/support/VtablePatch.h"

namespace OrvaTest {

// A display output at a given place on the desktop in a given colour space.
// Lives on the test's stack.
class FakeOutput final : public IDXGIOutput6 {
public:
    FakeOutput(const RECT& desktop, DXGI_COLOR_SPACE_TYPE colorSpace, HRESULT descResult = S_OK)
        : desktop(desktop), colorSpace(colorSpace), descResult(descResult) {}
    FakeOutput(const FakeOutput&) = delete;
    FakeOutput& operator=(const FakeOutput&) = delete;

    RECT desktop;
    DXGI_COLOR_SPACE_TYPE colorSpace;
    HRESULT descResult;   // what GetDesc returns
    int desc1Calls = 0;
    std::atomic<long> references{0};  // outstanding references handed out

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override {
        *parent = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT, UINT, UINT*, DXGI_MODE_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(const DXGI_MODE_DESC*, DXGI_MODE_DESC*, IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE WaitForVBlank() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown*, WINBOOL) override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE ReleaseOwnership() override {}
    HRESULT STDMETHODCALLTYPE GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDisplayModeList1(DXGI_FORMAT, UINT, UINT*, DXGI_MODE_DESC1*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindClosestMatchingMode1(const DXGI_MODE_DESC1*, DXGI_MODE_DESC1*, IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData1(IDXGIResource*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DuplicateOutput(IUnknown*, IDXGIOutputDuplication**) override { return E_NOTIMPL; }
    WINBOOL STDMETHODCALLTYPE SupportsOverlays() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE CheckOverlaySupport(DXGI_FORMAT, IUnknown*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CheckOverlayColorSpaceSupport(DXGI_FORMAT, DXGI_COLOR_SPACE_TYPE, IUnknown*,
                                                            UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DuplicateOutput1(IUnknown*, UINT, UINT, const DXGI_FORMAT*,
                                               IDXGIOutputDuplication**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_OUTPUT_DESC1* desc) override;
    HRESULT STDMETHODCALLTYPE CheckHardwareCompositionSupport(UINT*) override { return E_NOTIMPL; }
};

// Format support as a driver would report it.
struct FormatSupport {
    HRESULT rgb10a2Result = S_OK;
    UINT rgb10a2 = 0;
    HRESULT p010Result = S_OK;
    UINT p010 = 0;
};

// Full support of both formats, display included.
inline constexpr UINT kFullRgb10a2Support = 0x8C020;
inline constexpr UINT kFullP010Support = 0x4020;

using CreateDeviceFunction = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT,
                                              UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);

// Installs the stand-ins for one test; everything is undone on destruction.
// Make it before the device under test.
class PlatformDoubles {
public:
    PlatformDoubles();
    PlatformDoubles(const PlatformDoubles&) = delete;
    PlatformDoubles& operator=(const PlatformDoubles&) = delete;
    ~PlatformDoubles();

    bool Ready() const { return m_device && m_dxgiDevice && m_adapter && m_output; }

    // Direct3D devices answer ID3D11VideoDevice with `fake`; null, and until
    // the first call, they refuse it (E_NOINTERFACE) whatever the platform has.
    void AnswerVideoDevice(VideoDeviceDouble* fake);
    void ReportFormatSupport(const FormatSupport& support);
    // The adapter reports this vendor, device and description.
    void ReportAdapter(UINT vendor, UINT device, const std::wstring& description);
    // Every output reports this colour space from GetDesc1.
    void ReportColorSpace(DXGI_COLOR_SPACE_TYPE colorSpace);
    // GetDesc1 of every output fails with `hr`.
    void FailGetDesc1(HRESULT hr);
    // GetDesc1 raises an access violation.
    void FaultInGetDesc1();
    // Direct3D devices refuse `iid` with `hr` (IDXGIDevice, ID3D10Multithread).
    void RefuseDeviceInterface(REFIID iid, HRESULT hr);
    // IDXGIDevice::GetAdapter fails with `hr`.
    void FailGetAdapter(HRESULT hr);
    // IDXGIAdapter::GetDesc fails with `hr`.
    void FailAdapterDesc(HRESULT hr);
    // Outputs refuse IDXGIOutput6.
    void RefuseOutput6();
    // Every adapter lists these outputs, in this order, instead of its own.
    void ListOutputs(const std::vector<FakeOutput*>& outputs);
    // GetWindowRect of the test program answers `rect` for any window, or
    // fails when `succeeds` is false; WindowRectQueries lists the windows asked
    // about. False when the import could not be patched.
    bool ReportWindowRect(const RECT& rect, bool succeeds = true);
    std::vector<HWND> WindowRectQueries() const;
    // CreateDXGIFactory1 of the test program fails.
    void FailCreateFactory();
    // D3D11CreateDevice of the given module (the test program by default)
    // calls `replacement`; null puts the original back.
    void ReplaceCreateDevice(CreateDeviceFunction replacement, HMODULE module = nullptr);
    // The real D3D11CreateDevice, for replacements that pass through.
    static CreateDeviceFunction OriginalCreateDevice();

private:
    void PatchDeviceQuery();
    void PatchAdapterDesc();

    OrvaMediaAPI::Impl::ComPtr<ID3D11Device> m_device;
    OrvaMediaAPI::Impl::ComPtr<IDXGIDevice> m_dxgiDevice;
    OrvaMediaAPI::Impl::ComPtr<IDXGIAdapter> m_adapter;
    OrvaMediaAPI::Impl::ComPtr<IDXGIOutput> m_output;
    std::unique_ptr<VtablePatch> m_queryPatch;
    std::unique_ptr<VtablePatch> m_formatPatch;
    std::unique_ptr<VtablePatch> m_adapterPatch;
    std::unique_ptr<VtablePatch> m_desc1Patch;
    std::unique_ptr<VtablePatch> m_getAdapterPatch;
    std::unique_ptr<VtablePatch> m_outputQueryPatch;
    std::unique_ptr<VtablePatch> m_enumOutputsPatch;
    std::unique_ptr<ImportPatch> m_windowRectPatch;
    std::unique_ptr<ImportPatch> m_factoryPatch;
    std::unique_ptr<ImportPatch> m_createPatch;
};

}  // namespace OrvaTest
