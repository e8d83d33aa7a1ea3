// The immediate context is shared with the whole module: every map, copy and
// clear of frames, the factory and canvases must run inside the device's
// multithread protection. The context and protection calls are recorded in
// the order they reach the platform.
#include <gtest/gtest.h>

#include <d3d10.h>

#include <string>
#include <vector>

#include "OrvaResultCodes.h"
#include "device/DX11VideoDevice.h"
#include "image/DX11Canvas.h"
#include "image/DX11ImageFactory.h"
#include "image/DX11ImageFrame.h"
#include "tests/support/ComSlots.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

namespace {

// Slots counted from the start of each table.

class CallRecorder;
// The patched functions are plain static functions with the platform's signatures, so they have no
// room for a context of their own and reach the live recorder through this pointer. A test does
// its setup first, creates a CallRecorder, runs one operation and compares the recorded names with
// the expected order. Only one recorder may exist at a time, because each new one overwrites the
// pointer.
CallRecorder* g_recorder = nullptr;

using EnterFn = void(STDMETHODCALLTYPE*)(ID3D10Multithread*);
using MapFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT, D3D11_MAP, UINT,
                                          D3D11_MAPPED_SUBRESOURCE*);
using UnmapFn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT);
using CopyRegionFn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, UINT, UINT, UINT, UINT,
                                              ID3D11Resource*, UINT, const D3D11_BOX*);
using CopyFn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11Resource*, ID3D11Resource*);
using ClearFn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, ID3D11RenderTargetView*, const FLOAT[4]);

// Every context of the platform shares one table, and so does every
// multithread protection: patching through one context records them all.
class CallRecorder {
public:
    // The protection object must be obtained first, since two of the patches go into its table.
    // The pointer is set only after all patches are in place, so nothing may use a context while
    // the recorder is being built.
    explicit CallRecorder(ID3D11DeviceContext* context)
        : m_multithread(Multithread(context)),
          m_enter(m_multithread.Get(), OrvaTest::Slots::Multithread::kEnter, reinterpret_cast<void*>(&Enter)),
          m_leave(m_multithread.Get(), OrvaTest::Slots::Multithread::kLeave, reinterpret_cast<void*>(&Leave)),
          m_map(context, OrvaTest::Slots::Context::kMap, reinterpret_cast<void*>(&Map)),
          m_unmap(context, OrvaTest::Slots::Context::kUnmap, reinterpret_cast<void*>(&Unmap)),
          m_copyRegion(context, OrvaTest::Slots::Context::kCopySubresourceRegion, reinterpret_cast<void*>(&CopyRegion)),
          m_copy(context, OrvaTest::Slots::Context::kCopyResource, reinterpret_cast<void*>(&Copy)),
          m_clear(context, OrvaTest::Slots::Context::kClearRenderTargetView, reinterpret_cast<void*>(&Clear)) {
        g_recorder = this;
    }
    // This body runs before the patch members are destroyed, so the operation under test must be
    // finished by then: a patched call arriving now would find no recorder.
    ~CallRecorder() { g_recorder = nullptr; }

    const std::vector<std::string>& Calls() const { return m_calls; }

private:
    // The multithread interface is queried from the context itself; the returned pointer keeps it
    // alive as long as the patches that use it.
    static ComPtr<ID3D10Multithread> Multithread(ID3D11DeviceContext* context) {
        ComPtr<ID3D10Multithread> multithread;
        context->QueryInterface(__uuidof(ID3D10Multithread), reinterpret_cast<void**>(multithread.GetAddressOf()));
        return multithread;
    }
    static void STDMETHODCALLTYPE Enter(ID3D10Multithread* self) {
        // The name is recorded before the call is forwarded, so the list shows the order in which
        // calls arrive.
        g_recorder->m_calls.push_back("Enter");
        // Calling self->Enter() here would go through the patched slot and recurse without end;
        // the saved original does not.
        g_recorder->m_enter.OriginalAs<EnterFn>()(self);
    }
    static void STDMETHODCALLTYPE Leave(ID3D10Multithread* self) {
        g_recorder->m_calls.push_back("Leave");
        // Leave has the same signature as Enter, so EnterFn serves for both.
        g_recorder->m_leave.OriginalAs<EnterFn>()(self);
    }
    static HRESULT STDMETHODCALLTYPE Map(ID3D11DeviceContext* self, ID3D11Resource* resource, UINT subresource,
                                         D3D11_MAP type, UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) {
        g_recorder->m_calls.push_back("Map");
        // Arguments and result pass through unchanged, so the code under test gets a real mapping
        // and behaves as it would without the recorder.
        return g_recorder->m_map.OriginalAs<MapFn>()(self, resource, subresource, type, flags, mapped);
    }
    static void STDMETHODCALLTYPE Unmap(ID3D11DeviceContext* self, ID3D11Resource* resource, UINT subresource) {
        g_recorder->m_calls.push_back("Unmap");
        g_recorder->m_unmap.OriginalAs<UnmapFn>()(self, resource, subresource);
    }
    static void STDMETHODCALLTYPE CopyRegion(ID3D11DeviceContext* self, ID3D11Resource* target, UINT targetSub,
                                             UINT x, UINT y, UINT z, ID3D11Resource* source, UINT sourceSub,
                                             const D3D11_BOX* box) {
        g_recorder->m_calls.push_back("CopySubresourceRegion");
        g_recorder->m_copyRegion.OriginalAs<CopyRegionFn>()(self, target, targetSub, x, y, z, source, sourceSub, box);
    }
    static void STDMETHODCALLTYPE Copy(ID3D11DeviceContext* self, ID3D11Resource* target, ID3D11Resource* source) {
        g_recorder->m_calls.push_back("CopyResource");
        g_recorder->m_copy.OriginalAs<CopyFn>()(self, target, source);
    }
    static void STDMETHODCALLTYPE Clear(ID3D11DeviceContext* self, ID3D11RenderTargetView* view,
                                        const FLOAT colour[4]) {
        g_recorder->m_calls.push_back("ClearRenderTargetView");
        g_recorder->m_clear.OriginalAs<ClearFn>()(self, view, colour);
    }

    // Members are built in declaration order, so this must stay above the patches, whose
    // construction uses it.
    ComPtr<ID3D10Multithread> m_multithread;
    OrvaTest::VtablePatch m_enter, m_leave, m_map, m_unmap, m_copyRegion, m_copy, m_clear;
    std::vector<std::string> m_calls;
};

using Calls = std::vector<std::string>;

class MultithreadSequence : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_gpu.Valid()); }

    // Called before a recorder exists, so creating the texture and the frame adds nothing to the
    // lists.
    ComPtr<IImageFrame> DynamicFrame(int width, int height) {
        m_texture = m_gpu.CreateTexture(width, height, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr, D3D11_BIND_SHADER_RESOURCE,
                                        D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE);
        ComPtr<IImageFrame> frame;
        EXPECT_EQ(DX11ImageFrame::CreateInstance(m_texture.Get(), m_gpu.Device(), width, height, frame.GetAddressOf()),
                  0);
        return frame;
    }

    OrvaTest::D3DTestDevice m_gpu;
    ComPtr<ID3D11Texture2D> m_texture;
};

TEST_F(MultithreadSequence, FrameMapsInsideTheProtection) {
    ComPtr<IImageFrame> frame = DynamicFrame(4, 2);
    const uint32_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const RECT rect = {1, 0, 3, 2};
    {
        // Each step has its own scope and recorder, so each list starts empty and holds the calls
        // of that step alone.
        CallRecorder recorder(m_gpu.Context());
        ASSERT_EQ(frame->Update(pixels, 4, 2, 16, true, nullptr, 0), 0);
        EXPECT_EQ(recorder.Calls(), (Calls{"Enter", "Map", "Unmap", "Leave"}));
    }
    {
        CallRecorder recorder(m_gpu.Context());
        // The bottom-up source with a rectangle takes another route through Update than the plain
        // copy above, but must show the same bracket around a single map.
        ASSERT_EQ(frame->Update(pixels, 4, 2, 16, false, &rect, 1), 0);
        EXPECT_EQ(recorder.Calls(), (Calls{"Enter", "Map", "Unmap", "Leave"}));
    }
    {
        CallRecorder recorder(m_gpu.Context());
        // The source was bottom-up, so its first row {1, 2, 3, 4} is picture row 1 and column 2
        // holds 3. The earlier top-down Update had left 7 there.
        EXPECT_EQ(frame->GetPixel(2, 1), 3u);
        // The pixel is first copied to another resource, and that one is mapped. Both steps share
        // one Enter/Leave pair, so no other protected call can slip in between.
        EXPECT_EQ(recorder.Calls(), (Calls{"Enter", "CopySubresourceRegion", "Map", "Unmap", "Leave"}));
    }
    {
        // Refused before anything touches the context.
        CallRecorder recorder(m_gpu.Context());
        EXPECT_EQ(frame->Update(pixels, 2, 2, 8, true, nullptr, 0), ERR_INVALID_STATE);
        EXPECT_EQ(frame->GetPixel(4, 0), 0u);
        // The list must lack even Enter: the size and bounds checks come before the protection is
        // taken.
        EXPECT_EQ(recorder.Calls(), Calls{});
    }
}

TEST_F(MultithreadSequence, FactoryCopiesFromStagingInsideTheProtection) {
    ComPtr<IVideoDevice> device;
    ASSERT_EQ(DX11VideoDevice::CreateInstance(0, nullptr, LoggerHolder(), device.GetAddressOf()), 0);
    ComPtr<IImageFactory> factory;
    ASSERT_EQ(DX11ImageFactory::CreateInstance(LoggerHolder(), device.Get(), factory.GetAddressOf()), 0);
    const uint32_t pixels[4] = {1, 2, 3, 4};
    // Created after the device and the factory, so their own setup is not recorded. The factory
    // does not use m_gpu's context, but its calls are seen because the contexts share one table.
    CallRecorder recorder(m_gpu.Context());
    ComPtr<IImageFrame> frame;
    ASSERT_EQ(factory->CreateImageWithBits(pixels, 2, 2, 8, false, frame.GetAddressOf()), 0);
    // The staging texture must be unmapped before it is the source of CopyResource, as Direct3D
    // does not copy from a mapped resource. Filling and copying stay within one protected section.
    EXPECT_EQ(recorder.Calls(), (Calls{"Enter", "Map", "Unmap", "CopyResource", "Leave"}));
}

TEST_F(MultithreadSequence, CanvasClearsInsideTheProtection) {
    ComPtr<ID3D11Texture2D> target = m_gpu.CreateTexture(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr);
    ComPtr<ID3D11RenderTargetView> view;
    ASSERT_TRUE(SUCCEEDED(m_gpu.Device()->CreateRenderTargetView(target.Get(), nullptr, view.GetAddressOf())));
    DX11Canvas* canvas = nullptr;
    ASSERT_EQ(DX11Canvas::CreateInstance(LoggerHolder(), m_gpu.Device(), m_gpu.Context(), target.Get(), view.Get(),
                                         SIZE{4, 4}, 0, &canvas),
              0);
    // Attach takes over the reference that CreateInstance returned without adding another, so the
    // canvas is released exactly once.
    ComPtr<DX11Canvas> owner = ComPtr<DX11Canvas>::Attach(canvas);
    CallRecorder recorder(m_gpu.Context());
    // Left equals right, so the rectangle has no area although it is one row high. Clear must
    // return before taking the protection.
    const RECT empty = {2, 2, 2, 3};
    canvas->Clear(&empty, 0x00FFFFFF);
    EXPECT_EQ(recorder.Calls(), Calls{});
    canvas->Clear(nullptr, 0x00FFFFFF);
    // The same recorder is still running; the first Clear added nothing, so this list belongs
    // entirely to the second.
    EXPECT_EQ(recorder.Calls(), (Calls{"Enter", "ClearRenderTargetView", "Leave"}));
}

}  // namespace
