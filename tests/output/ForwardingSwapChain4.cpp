/*
 * Wraps a real IDXGISwapChain1 and presents it as an IDXGISwapChain4 whose HDR behaviour a test
 * can choose. Ordinary calls go straight to the real chain. ResizeBuffers, the colour space calls
 * and SetHDRMetaData are first written to a SwapChainScript and then answered with the results set
 * there. Of these only ResizeBuffers goes on to the real chain, and only when the script lets it
 * succeed. A test sets the results, lets the code under test run and then reads the recorded calls
 * in order.
 */
#include "tests/output/ForwardingSwapChain4.h"

#include <cstring>

namespace OrvaTest {

// Calls are appended under the lock, so the list keeps the order in which they arrived.
void SwapChainScript::Record(SwapChainCall call) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(std::move(call));
}

// Returns a copy made under the lock, so a test can walk through it while further calls are being
// recorded.
std::vector<SwapChainCall> SwapChainScript::Calls() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

void SwapChainScript::ClearCalls() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
}

// Back to a chain where each step succeeds and HDR10 can be shown. The lock is left to ClearCalls,
// since a std::mutex must not be locked twice by the same thread.
void SwapChainScript::Reset() {
    resizeResult = checkResult = setColorSpaceResult = clearMetaDataResult = hdr10MetaDataResult = S_OK;
    hdr10Presentable = true;
    ClearCalls();
}

// The script is used without a null check by the recorded calls, so one must be given.
ForwardingSwapChain4::ForwardingSwapChain4(IDXGISwapChain1* real, QueryFunction queryOriginal, SwapChainScript* script)
    : m_real(real), m_queryOriginal(queryOriginal), m_script(script) {}

// Claims each swap chain interface up to version 4, even where the real chain offers less. Callers
// that ask for a newer version therefore come back to this object and not to the real one.
HRESULT ForwardingSwapChain4::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDXGIObject) || iid == __uuidof(IDXGIDeviceSubObject) ||
        iid == __uuidof(IDXGISwapChain) || iid == __uuidof(IDXGISwapChain1) || iid == __uuidof(IDXGISwapChain2) ||
        iid == __uuidof(IDXGISwapChain3) || iid == __uuidof(IDXGISwapChain4)) {
        *object = static_cast<IDXGISwapChain4*>(this);
        // COM hands out each interface with a reference that the caller must release.
        AddRef();
        return S_OK;
    }
    // Calls the function given to the constructor with the real chain as its object. Going through
    // m_real->QueryInterface would enter a replacement again if that table entry has been patched.
    return m_queryOriginal(m_real.Get(), iid, object);
}

ULONG ForwardingSwapChain4::AddRef() { return ++m_refCount; }

// The count is kept in a local because the members are gone once the object has deleted itself.
ULONG ForwardingSwapChain4::Release() {
    ULONG count = --m_refCount;
    if (count == 0) delete this;
    return count;
}

HRESULT ForwardingSwapChain4::SetPrivateData(REFGUID guid, UINT size, const void* data) {
    return m_real->SetPrivateData(guid, size, data);
}
HRESULT ForwardingSwapChain4::SetPrivateDataInterface(REFGUID guid, const IUnknown* object) {
    return m_real->SetPrivateDataInterface(guid, object);
}
HRESULT ForwardingSwapChain4::GetPrivateData(REFGUID guid, UINT* size, void* data) {
    return m_real->GetPrivateData(guid, size, data);
}
HRESULT ForwardingSwapChain4::GetParent(REFIID iid, void** parent) { return m_real->GetParent(iid, parent); }
HRESULT ForwardingSwapChain4::GetDevice(REFIID iid, void** device) { return m_real->GetDevice(iid, device); }

// Passed on without a record, so presented frames do not show up among the script's calls.
HRESULT ForwardingSwapChain4::Present(UINT syncInterval, UINT flags) { return m_real->Present(syncInterval, flags); }
HRESULT ForwardingSwapChain4::GetBuffer(UINT index, REFIID iid, void** surface) {
    return m_real->GetBuffer(index, iid, surface);
}
HRESULT ForwardingSwapChain4::SetFullscreenState(WINBOOL fullscreen, IDXGIOutput* target) {
    return m_real->SetFullscreenState(fullscreen, target);
}
HRESULT ForwardingSwapChain4::GetFullscreenState(WINBOOL* fullscreen, IDXGIOutput** target) {
    return m_real->GetFullscreenState(fullscreen, target);
}
HRESULT ForwardingSwapChain4::GetDesc(DXGI_SWAP_CHAIN_DESC* desc) { return m_real->GetDesc(desc); }

HRESULT ForwardingSwapChain4::ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) {
    // Recorded before the outcome is decided, so a refused resize is listed too. The format comes
    // first, then count, width, height and flags.
    m_script->Record({SwapChainCall::ResizeBuffers, UINT(format), count, width, height, flags, {}});
    // A scripted failure leaves the real buffers as they were. A scripted success does not hide a
    // failure of the real call, whose result is returned.
    if (FAILED(m_script->resizeResult)) return m_script->resizeResult;
    return m_real->ResizeBuffers(count, width, height, format, flags);
}

HRESULT ForwardingSwapChain4::ResizeTarget(const DXGI_MODE_DESC* mode) { return m_real->ResizeTarget(mode); }
HRESULT ForwardingSwapChain4::GetContainingOutput(IDXGIOutput** output) { return m_real->GetContainingOutput(output); }
HRESULT ForwardingSwapChain4::GetFrameStatistics(DXGI_FRAME_STATISTICS* stats) {
    return m_real->GetFrameStatistics(stats);
}
HRESULT ForwardingSwapChain4::GetLastPresentCount(UINT* count) { return m_real->GetLastPresentCount(count); }

HRESULT ForwardingSwapChain4::GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) { return m_real->GetDesc1(desc); }
HRESULT ForwardingSwapChain4::GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* desc) {
    return m_real->GetFullscreenDesc(desc);
}
HRESULT ForwardingSwapChain4::GetHwnd(HWND* window) { return m_real->GetHwnd(window); }
HRESULT ForwardingSwapChain4::GetCoreWindow(REFIID iid, void** window) { return m_real->GetCoreWindow(iid, window); }
HRESULT ForwardingSwapChain4::Present1(UINT syncInterval, UINT flags, const DXGI_PRESENT_PARAMETERS* parameters) {
    return m_real->Present1(syncInterval, flags, parameters);
}
WINBOOL ForwardingSwapChain4::IsTemporaryMonoSupported() { return m_real->IsTemporaryMonoSupported(); }
HRESULT ForwardingSwapChain4::GetRestrictToOutput(IDXGIOutput** output) { return m_real->GetRestrictToOutput(output); }
HRESULT ForwardingSwapChain4::SetBackgroundColor(const DXGI_RGBA* colour) { return m_real->SetBackgroundColor(colour); }
HRESULT ForwardingSwapChain4::GetBackgroundColor(DXGI_RGBA* colour) { return m_real->GetBackgroundColor(colour); }
HRESULT ForwardingSwapChain4::SetRotation(DXGI_MODE_ROTATION rotation) { return m_real->SetRotation(rotation); }
HRESULT ForwardingSwapChain4::GetRotation(DXGI_MODE_ROTATION* rotation) { return m_real->GetRotation(rotation); }

// The later interfaces' own calls are not part of what is under test.
HRESULT ForwardingSwapChain4::SetSourceSize(UINT, UINT) { return E_NOTIMPL; }
HRESULT ForwardingSwapChain4::GetSourceSize(UINT*, UINT*) { return E_NOTIMPL; }
HRESULT ForwardingSwapChain4::SetMaximumFrameLatency(UINT) { return E_NOTIMPL; }
HRESULT ForwardingSwapChain4::GetMaximumFrameLatency(UINT*) { return E_NOTIMPL; }
// No error code fits this return type, so a null handle says that there is nothing to wait on.
HANDLE ForwardingSwapChain4::GetFrameLatencyWaitableObject() { return nullptr; }
HRESULT ForwardingSwapChain4::SetMatrixTransform(const DXGI_MATRIX_3X2_F*) { return E_NOTIMPL; }
HRESULT ForwardingSwapChain4::GetMatrixTransform(DXGI_MATRIX_3X2_F*) { return E_NOTIMPL; }
UINT ForwardingSwapChain4::GetCurrentBackBufferIndex() { return 0; }
// Neither recorded nor passed on: a resize through this call fails and leaves no trace in the
// script.
HRESULT ForwardingSwapChain4::ResizeBuffers1(UINT, UINT, UINT, DXGI_FORMAT, UINT, const UINT*, IUnknown* const*) {
    return E_NOTIMPL;
}

HRESULT ForwardingSwapChain4::CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE colourSpace, UINT* support) {
    m_script->Record({SwapChainCall::CheckColorSpace, UINT(colourSpace), 0, 0, 0, 0, {}});
    // The scripted failure comes before the pointer check, so it is returned even for a null
    // pointer, and *support is not written.
    if (FAILED(m_script->checkResult)) return m_script->checkResult;
    if (!support) return E_INVALIDARG;
    // The ordinary SDR space can always be presented and the HDR10 one only when the script says
    // so. Any other space gets 0.
    const bool presentable =
        colourSpace == DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709 ||
        (colourSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 && m_script->hdr10Presentable);
    *support = presentable ? DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT : 0;
    // A space that cannot be presented is still a successful query. The caller has to look at the
    // flag, not only at the result.
    return S_OK;
}

HRESULT ForwardingSwapChain4::SetColorSpace1(DXGI_COLOR_SPACE_TYPE colourSpace) {
    // The real chain is never asked to change its colour space, so it keeps the one it had
    // whatever result is returned.
    m_script->Record({SwapChainCall::SetColorSpace, UINT(colourSpace), 0, 0, 0, 0, {}});
    return m_script->setColorSpaceResult;
}

HRESULT ForwardingSwapChain4::SetHDRMetaData(DXGI_HDR_METADATA_TYPE type, UINT size, void* metaData) {
    SwapChainCall call{SwapChainCall::SetMetaData, UINT(type), size, 0, 0, 0, {}};
    // Null data or a size of 0 leaves the byte list empty, which is how a call that clears the
    // metadata appears in the record.
    if (metaData && size) {
        const auto* bytes = static_cast<const uint8_t*>(metaData);
        // Copied, because the caller's structure may be gone by the time a test looks at the
        // record.
        call.bytes.assign(bytes, bytes + size);
    }
    m_script->Record(std::move(call));
    // Clearing and setting have separate results, so a test can let one fail while the other
    // works. Any type other than NONE gets the HDR10 result.
    return type == DXGI_HDR_METADATA_TYPE_NONE ? m_script->clearMetaDataResult : m_script->hdr10MetaDataResult;
}

}  // namespace OrvaTest
