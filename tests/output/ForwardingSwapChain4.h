// Stands in for IDXGISwapChain4, which Wine's swap chains do not offer: every
// call of the older interfaces goes to the real swap chain; colour-space and
// metadata calls are recorded (and may be made to fail) instead.
#pragma once

#include <dxgi1_6.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "frame/ComPtr.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

// One flat record for all four kinds, so `kind` decides which fields carry meaning. A resize to
// three 10-bit buffers has the format in `value` and 3 in `size`; an HDR10 metadata call has the
// type in `value`, 28 in `size` and the record itself in `bytes`.
struct SwapChainCall {
    enum Kind { ResizeBuffers, CheckColorSpace, SetColorSpace, SetMetaData } kind;
    UINT value;                  // format, colour space or metadata type
    UINT size;                   // metadata size; buffer count for a resize
    UINT width, height, flags;   // resize only
    std::vector<uint8_t> bytes;  // metadata passed
};

// What the stand-in answers, and what it was asked.
class SwapChainScript {
public:
    // Results the calls return; S_OK by default.
    HRESULT resizeResult = S_OK;
    // Fails the query itself. To let the query succeed but answer that the space cannot be
    // presented, leave this at S_OK and clear `hdr10Presentable`; the chain logs a different line
    // for each.
    HRESULT checkResult = S_OK;
    HRESULT setColorSpaceResult = S_OK;
    // The two metadata results are separate because a switch to HDR10 sends the NONE type first
    // and the HDR10 record after it, and a test must be able to fail either one alone.
    HRESULT clearMetaDataResult = S_OK;
    HRESULT hdr10MetaDataResult = S_OK;
    // Whether the HDR10 colour space may be presented (SDR always may).
    bool hdr10Presentable = true;

    void Record(SwapChainCall call);
    // Returns a copy, so a list taken earlier keeps its entries after ClearCalls.
    std::vector<SwapChainCall> Calls() const;
    // Leaves the results as they are, so a test can drop the first frame's calls and watch a retry
    // meet the same failure.
    void ClearCalls();
    // Every result back to S_OK, presentable, no calls.
    void Reset();

private:
    // Mutable so that the const Calls() can take it.
    mutable std::mutex m_lock;
    std::vector<SwapChainCall> m_calls;
};

// Implements the whole interface chain up to IDXGISwapChain4, although the swap chain behind it is
// only known as an IDXGISwapChain1. The methods below are grouped by the interface that introduces
// them, oldest first.
class ForwardingSwapChain4 final : public IDXGISwapChain4 {
public:
    // `queryOriginal` is the real swap chain's own QueryInterface.
    using QueryFunction = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, REFIID, void**);
    // `script` is kept as a plain pointer, so it has to outlive this object. `queryOriginal` takes
    // the object as its first argument, the shape of a COM vtable slot.
    ForwardingSwapChain4(IDXGISwapChain1* real, QueryFunction queryOriginal, SwapChainScript* script);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* object) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override;
    HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void** parent) override;
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID iid, void** device) override;

    HRESULT STDMETHODCALLTYPE Present(UINT syncInterval, UINT flags) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void** surface) override;
    HRESULT STDMETHODCALLTYPE SetFullscreenState(WINBOOL fullscreen, IDXGIOutput* target) override;
    HRESULT STDMETHODCALLTYPE GetFullscreenState(WINBOOL* fullscreen, IDXGIOutput** target) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override;
    // An older call, yet recorded as well, since it is the first step of a switch. With a failing
    // `resizeResult` the buffers keep their format.
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override;
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* mode) override;
    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput** output) override;
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS* stats) override;
    HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT* count) override;

    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override;
    HRESULT STDMETHODCALLTYPE GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE GetHwnd(HWND* window) override;
    HRESULT STDMETHODCALLTYPE GetCoreWindow(REFIID iid, void** window) override;
    HRESULT STDMETHODCALLTYPE Present1(UINT syncInterval, UINT flags, const DXGI_PRESENT_PARAMETERS* parameters) override;
    WINBOOL STDMETHODCALLTYPE IsTemporaryMonoSupported() override;
    HRESULT STDMETHODCALLTYPE GetRestrictToOutput(IDXGIOutput** output) override;
    HRESULT STDMETHODCALLTYPE SetBackgroundColor(const DXGI_RGBA* colour) override;
    HRESULT STDMETHODCALLTYPE GetBackgroundColor(DXGI_RGBA* colour) override;
    HRESULT STDMETHODCALLTYPE SetRotation(DXGI_MODE_ROTATION rotation) override;
    HRESULT STDMETHODCALLTYPE GetRotation(DXGI_MODE_ROTATION* rotation) override;

    HRESULT STDMETHODCALLTYPE SetSourceSize(UINT width, UINT height) override;
    HRESULT STDMETHODCALLTYPE GetSourceSize(UINT* width, UINT* height) override;
    HRESULT STDMETHODCALLTYPE SetMaximumFrameLatency(UINT latency) override;
    HRESULT STDMETHODCALLTYPE GetMaximumFrameLatency(UINT* latency) override;
    HANDLE STDMETHODCALLTYPE GetFrameLatencyWaitableObject() override;
    HRESULT STDMETHODCALLTYPE SetMatrixTransform(const DXGI_MATRIX_3X2_F* matrix) override;
    HRESULT STDMETHODCALLTYPE GetMatrixTransform(DXGI_MATRIX_3X2_F* matrix) override;

    UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() override;
    // Presentability comes back as a flag in `support`, apart from the returned HRESULT.
    HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE colourSpace, UINT* support) override;
    HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE colourSpace) override;
    HRESULT STDMETHODCALLTYPE ResizeBuffers1(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags,
                                             const UINT* nodeMask, IUnknown* const* queue) override;

    // The bytes are recorded as a copy, because the buffer belongs to the caller and the tests
    // compare it after the call has returned. The NONE type comes with size 0 and leaves `bytes`
    // empty.
    HRESULT STDMETHODCALLTYPE SetHDRMetaData(DXGI_HDR_METADATA_TYPE type, UINT size, void* metaData) override;

private:
    // Private, so the object cannot live on the stack or be deleted from outside; its lifetime
    // follows the reference count.
    ~ForwardingSwapChain4() = default;

    // Starts at 1: the creator owns the first reference without calling AddRef.
    std::atomic<ULONG> m_refCount{1};
    ComPtr<IDXGISwapChain1> m_real;
    QueryFunction m_queryOriginal;
    SwapChainScript* m_script;
};

}  // namespace OrvaTest
