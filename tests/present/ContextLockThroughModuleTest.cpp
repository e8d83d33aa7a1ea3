// Hosts share the device between a decoding and a presenting thread, so every
// call the module makes on the immediate context must run inside the device's
// multithread protection. ID3D10Multithread::Enter/Leave count each thread's
// depth; the context's draw, map, copy, update and bind slots note every call
// that comes from the module's own code at depth 0. Each public operation is
// driven once through the module's export.
#include <gtest/gtest.h>

#include <d3d10.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DecoderFrameRecord.h"
#include "MediaTypeRecords.h"
#include "IImageAdjustColor.h"
#include "IImageCompositor.h"
#include "IImageEffect.h"
#include "IImageFilterEffect.h"
#include "IVideoFrameProcesser.h"
#include "OrvaServiceIds.h"
#include "VideoDeviceFactory.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostVideoFrame.h"
#include "tests/present/ModuleHostFixture.h"
#include "tests/support/ComSlots.h"
#include "tests/support/VideoDeviceDouble.h"
#include "tests/support/VideoServicesPatch.h"
#include "tests/support/VtablePatch.h"

#if defined(_MSC_VER)
#include <intrin.h>
// Yields the return address of the function it is expanded in, so it has to stand directly in the
// hook. Expanded inside a helper such as Note, it would give an address in this test instead of
// the caller's.
#define ORVA_TEST_RETURN_ADDRESS() _ReturnAddress()
#else
// Level 0 is the current function's own return address, the same meaning as the MSVC intrinsic.
#define ORVA_TEST_RETURN_ADDRESS() __builtin_return_address(0)
#endif

using namespace OrvaMediaAPI;
using namespace PresenterTest;
using OrvaPlayer::Host::HostMediaType;
using OrvaTest::ModuleFactory;
using OrvaPlayer::Host::HostVideoFrame;
using OrvaPlayer::Host::VideoFormatBlock;

namespace {

// ID3D11DeviceContext slots, counted from QueryInterface = 0 as d3d11.h
// declares them (the ones tests/support names are taken from there).
constexpr size_t kVSSetConstantBuffers = 7, kPSSetShaderResources = 8, kPSSetShader = 9, kPSSetSamplers = 10,
                 kVSSetShader = 11, kDrawIndexed = 12, kPSSetConstantBuffers = 16, kIASetInputLayout = 17,
                 kIASetVertexBuffers = 18, kIASetIndexBuffer = 19, kIASetPrimitiveTopology = 24,
                 kOMSetRenderTargets = 33, kOMSetBlendState = 35, kRSSetState = 43, kRSSetViewports = 44,
                 kRSSetScissorRects = 45, kUpdateSubresource = 48, kOMGetRenderTargets = 89,
                 kOMGetBlendState = 91, kClearState = 110, kFlush = 111;
// One more than the highest watched slot, kFlush = 111. The arrays in WatchState are indexed by
// slot number, so watching a higher slot means raising this first.
constexpr size_t kSlotCount = 112;

// Kept per thread because a lock held by one thread does not protect a call made by another.
// WatchedEnter raises it and WatchedLeave lowers it; nested Enter calls simply count up, so 2
// still means protected.
thread_local int t_depth = 0;  // this thread's Enter calls not yet left

// What the hooks share with the running ContextLockWatch. The hooks are plain functions placed in
// COM tables and have no object of their own to keep state in, so they reach this through g_watch.
struct WatchState {
    HMODULE module = nullptr;  // calls from here are the ones checked
    // Indexed by slot number, not by position in WatchedSlots(): DrawIndexed is at 12. Entries for
    // slots that are not watched stay null.
    void* original[kSlotCount] = {};
    const char* name[kSlotCount] = {};
    void* enter[2] = {};  // per protection table: the device's and the context's may differ
    void* leave[2] = {};
    // Atomic, since hooks may run on several threads at once; the list of names needs the mutex
    // instead.
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::vector<std::string> unlocked;
};
// Points into the live ContextLockWatch, and the hooks use it without a null check. It therefore
// has to be set before the first patch goes in and cleared after the last one is out, and two
// watches must not be alive together.
WatchState* g_watch = nullptr;

// True when the address lies in the watched module. The flags make Windows read the pointer as a
// code address, not a name, and leave the module's reference count alone, so nothing has to be
// freed. If the lookup fails, caller stays null and the answer is false.
bool FromModule(void* returnAddress) {
    HMODULE caller = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(returnAddress), &caller);
    return caller && caller == g_watch->module;
}

// Counts a context call made by the module and records its slot name if the calling thread holds
// no protection. Calls from the test itself or from the runtime are left out. A Map at depth 1
// adds one to calls; at depth 0 it also adds "Map" to unlocked.
void Note(size_t slot, void* returnAddress) {
    if (!FromModule(returnAddress)) return;
    // Counted before the depth check, so the total covers protected and unprotected calls alike.
    ++g_watch->calls;
    if (t_depth > 0) return;
    std::lock_guard<std::mutex> hold(g_watch->mutex);
    g_watch->unlocked.push_back(g_watch->name[slot]);
}

// The hook for one context slot. The object arrives as an explicit first argument, which is how a
// COM method receives it, and R and Args must match the slot's declaration exactly because callers
// enter here through the table. Index gives every slot its own function, which is how the hook
// finds its original and name.
template <size_t Index, class R, class... Args>
R STDMETHODCALLTYPE Watched(ID3D11DeviceContext* self, Args... args) {
    // Taken here, in the function the table points to, so that it is the address of whoever made
    // the context call.
    Note(Index, ORVA_TEST_RETURN_ADDRESS());
    using Fn = R(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, Args...);
    // The call is always passed on, protected or not, so the operation under test behaves as it
    // would without the watch. Returning the expression also works when R is void.
    return reinterpret_cast<Fn>(g_watch->original[Index])(self, args...);
}

using ProtectionCall = void(STDMETHODCALLTYPE*)(ID3D10Multithread*);

// Table selects which saved Enter to call, as the device's and the context's protection may have
// separate tables.
template <int Table>
void STDMETHODCALLTYPE WatchedEnter(ID3D10Multithread* self) {
    // The real Enter comes first because it may wait for another thread; the depth rises once the
    // lock is held.
    reinterpret_cast<ProtectionCall>(g_watch->enter[Table])(self);
    ++t_depth;
}

template <int Table>
void STDMETHODCALLTYPE WatchedLeave(ID3D10Multithread* self) {
    // Mirror of WatchedEnter: the depth falls while the lock is still held, so it never claims
    // protection that is already gone.
    --t_depth;
    reinterpret_cast<ProtectionCall>(g_watch->leave[Table])(self);
}

struct WatchedSlot {
    size_t slot;
    const char* name;
    void* hook;
};

// Pairs a slot with its hook. The signature is spelled out by the caller since it cannot be
// deduced: Slot<kFlush, void>("Flush") yields slot 111 and &Watched<111, void>.
template <size_t Index, class R, class... Args>
WatchedSlot Slot(const char* name) {
    return {Index, name, reinterpret_cast<void*>(&Watched<Index, R, Args...>)};
}

using ID3D11Buffers = ID3D11Buffer* const*;

// The slots to patch. A wrong index or parameter list here would make the hook misread the
// caller's arguments, so each entry has to agree with d3d11.h in both.
const std::vector<WatchedSlot>& WatchedSlots() {
    namespace C = OrvaTest::Slots::Context;
    static const std::vector<WatchedSlot> slots = {
        Slot<kVSSetConstantBuffers, void, UINT, UINT, ID3D11Buffers>("VSSetConstantBuffers"),
        Slot<kPSSetShaderResources, void, UINT, UINT, ID3D11ShaderResourceView* const*>("PSSetShaderResources"),
        Slot<kPSSetShader, void, ID3D11PixelShader*, ID3D11ClassInstance* const*, UINT>("PSSetShader"),
        Slot<kPSSetSamplers, void, UINT, UINT, ID3D11SamplerState* const*>("PSSetSamplers"),
        Slot<kVSSetShader, void, ID3D11VertexShader*, ID3D11ClassInstance* const*, UINT>("VSSetShader"),
        Slot<kDrawIndexed, void, UINT, UINT, INT>("DrawIndexed"),
        Slot<C::kDraw, void, UINT, UINT>("Draw"),
        Slot<C::kMap, HRESULT, ID3D11Resource*, UINT, D3D11_MAP, UINT, D3D11_MAPPED_SUBRESOURCE*>("Map"),
        Slot<C::kUnmap, void, ID3D11Resource*, UINT>("Unmap"),
        Slot<kPSSetConstantBuffers, void, UINT, UINT, ID3D11Buffers>("PSSetConstantBuffers"),
        Slot<kIASetInputLayout, void, ID3D11InputLayout*>("IASetInputLayout"),
        Slot<kIASetVertexBuffers, void, UINT, UINT, ID3D11Buffers, const UINT*, const UINT*>("IASetVertexBuffers"),
        Slot<kIASetIndexBuffer, void, ID3D11Buffer*, DXGI_FORMAT, UINT>("IASetIndexBuffer"),
        Slot<kIASetPrimitiveTopology, void, D3D11_PRIMITIVE_TOPOLOGY>("IASetPrimitiveTopology"),
        Slot<kOMSetRenderTargets, void, UINT, ID3D11RenderTargetView* const*, ID3D11DepthStencilView*>(
            "OMSetRenderTargets"),
        Slot<kOMSetBlendState, void, ID3D11BlendState*, const FLOAT*, UINT>("OMSetBlendState"),
        Slot<kRSSetState, void, ID3D11RasterizerState*>("RSSetState"),
        Slot<kRSSetViewports, void, UINT, const D3D11_VIEWPORT*>("RSSetViewports"),
        Slot<kRSSetScissorRects, void, UINT, const D3D11_RECT*>("RSSetScissorRects"),
        Slot<C::kCopySubresourceRegion, void, ID3D11Resource*, UINT, UINT, UINT, UINT, ID3D11Resource*, UINT,
             const D3D11_BOX*>("CopySubresourceRegion"),
        Slot<C::kCopyResource, void, ID3D11Resource*, ID3D11Resource*>("CopyResource"),
        Slot<kUpdateSubresource, void, ID3D11Resource*, UINT, const D3D11_BOX*, const void*, UINT, UINT>(
            "UpdateSubresource"),
        Slot<C::kClearRenderTargetView, void, ID3D11RenderTargetView*, const FLOAT*>("ClearRenderTargetView"),
        Slot<kOMGetRenderTargets, void, UINT, ID3D11RenderTargetView**, ID3D11DepthStencilView**>(
            "OMGetRenderTargets"),
        Slot<kOMGetBlendState, void, ID3D11BlendState**, FLOAT*, UINT*>("OMGetBlendState"),
        Slot<kClearState, void>("ClearState"),
        Slot<kFlush, void>("Flush"),
    };
    return slots;
}

// Indexed by protection table, in step with WatchState::enter and leave: hook 0 calls enter[0],
// hook 1 calls enter[1].
void* const kWatchedEnter[2] = {reinterpret_cast<void*>(&WatchedEnter<0>), reinterpret_cast<void*>(&WatchedEnter<1>)};
void* const kWatchedLeave[2] = {reinterpret_cast<void*>(&WatchedLeave<0>), reinterpret_cast<void*>(&WatchedLeave<1>)};

// A COM object starts with the pointer to its function table, so reading the first pointer is
// enough to tell whether two objects share one.
void* TableOf(void* object) { return object ? *static_cast<void**>(object) : nullptr; }

// Puts the counting slots in place on the tables of `context` and of the
// multithread protection its device and it answer (every context and every
// protection of the platform share them) for the watch's life.
class ContextLockWatch {
public:
    explicit ContextLockWatch(ID3D11DeviceContext* context) {
        m_state.module = GetModuleHandleW(L"OrvaDX11Renderer.dll");
        // Before any patch: a hook can be entered as soon as it is in the table, and it reads
        // g_watch straight away.
        g_watch = &m_state;
        for (const WatchedSlot& s : WatchedSlots()) {
            m_patches.push_back(std::make_unique<OrvaTest::VtablePatch>(context, s.slot, s.hook));
            m_state.original[s.slot] = m_patches.back()->Original();
            m_state.name[s.slot] = s.name;
        }
        ComPtr<ID3D11Device> device;
        context->GetDevice(device.GetAddressOf());
        context->QueryInterface(__uuidof(ID3D10Multithread), reinterpret_cast<void**>(m_multithread[0].GetAddressOf()));
        if (device)
            device->QueryInterface(__uuidof(ID3D10Multithread), reinterpret_cast<void**>(m_multithread[1].GetAddressOf()));
        // Without both protections the depth could not be followed and protected calls would look
        // unprotected. m_ready stays false, and the fixture's check of Ready() stops the test.
        if (!m_multithread[0] || !m_multithread[1]) return;
        // With one shared table, patching it twice would stack the hooks and a single Enter would
        // raise the depth by 2. The second pair therefore goes in only when the tables differ.
        const int tables = TableOf(m_multithread[0].Get()) == TableOf(m_multithread[1].Get()) ? 1 : 2;
        for (int t = 0; t < tables; ++t) {
            m_patches.push_back(std::make_unique<OrvaTest::VtablePatch>(
                m_multithread[t].Get(), OrvaTest::Slots::Multithread::kEnter, kWatchedEnter[t]));
            m_state.enter[t] = m_patches.back()->Original();
            m_patches.push_back(std::make_unique<OrvaTest::VtablePatch>(
                m_multithread[t].Get(), OrvaTest::Slots::Multithread::kLeave, kWatchedLeave[t]));
            m_state.leave[t] = m_patches.back()->Original();
        }
        m_ready = true;
    }
    ContextLockWatch(const ContextLockWatch&) = delete;
    ContextLockWatch& operator=(const ContextLockWatch&) = delete;
    // The hooks leave the tables before g_watch is cleared, as a context call in between would
    // otherwise go through a null pointer.
    ~ContextLockWatch() {
        m_patches.clear();
        g_watch = nullptr;
    }

    // Also false when the renderer DLL was not loaded at construction: no caller could then match,
    // and every operation would seem to pass.
    bool Ready() const { return m_state.module && m_ready; }

    // Runs `operation`; how many context calls the module made in it, and
    // which of them outside the protection.
    int Run(const std::function<void()>& operation, std::vector<std::string>* unlocked) {
        // Count and names start afresh, so a result belongs to this operation alone.
        m_state.calls = 0;
        {
            // Released before the operation runs: Note takes the same mutex, which is not
            // recursive, so holding it across the call would deadlock on the first unprotected
            // call.
            std::lock_guard<std::mutex> hold(m_state.mutex);
            m_state.unlocked.clear();
        }
        operation();
        std::lock_guard<std::mutex> hold(m_state.mutex);
        *unlocked = m_state.unlocked;
        return m_state.calls.load();
    }

private:
    WatchState m_state;
    // Index 0 is the context's protection and 1 the device's. Holding both keeps the objects whose
    // tables were patched alive for as long as the patches are.
    ComPtr<ID3D10Multithread> m_multithread[2];
    bool m_ready = false;
    std::vector<std::unique_ptr<OrvaTest::VtablePatch>> m_patches;
};

// Separates names with a comma and keeps repeats: {"Map", "Draw", "Map"} becomes "Map, Draw, Map".
// An empty list gives an empty string.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

class ContextLockThroughModule : public ModuleHostFixture {
protected:
    void SetUp() override {
        ModuleHostFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is checked
        // here before m_device is used.
        if (HasFatalFailure()) return;
        ComPtr<ID3D11Device> d3d;
        ASSERT_EQ(m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                       reinterpret_cast<void**>(d3d.GetAddressOf())),
                  0);
        d3d->GetImmediateContext(m_d3dContext.GetAddressOf());
        ASSERT_TRUE(m_d3dContext);
        m_watch = std::make_unique<ContextLockWatch>(m_d3dContext.Get());
        ASSERT_TRUE(m_watch->Ready());
    }
    void TearDown() override { m_watch.reset(); }

    // One step of a test. Steps may depend on what earlier ones in the same list left behind, so
    // their order matters.
    struct Operation {
        const char* name;
        bool touchesContext;  // the operation must reach the context at least once
        std::function<void()> run;
    };

    // Runs the steps in order and judges each by itself. These are EXPECTs, so a failing step is
    // reported by name and the rest still run. A step with touchesContext false may make no
    // context call, but those it does make must still be protected.
    void ExpectLocked(const std::vector<Operation>& operations) {
        for (const Operation& operation : operations) {
            std::vector<std::string> unlocked;
            const int calls = m_watch->Run(operation.run, &unlocked);
            EXPECT_TRUE(unlocked.empty()) << operation.name << ": outside the protection: " << Joined(unlocked);
            if (operation.touchesContext) {
                EXPECT_GT(calls, 0) << operation.name << ": no context call seen";
            }
        }
    }

    // A processer set up for 64 x 36 YV12 input, the size Decoded() produces. Returns null, with a
    // failure recorded, if the module does not make one, so callers check before using it.
    ComPtr<IVideoFrameProcesser> Processer() {
        ComPtr<IVideoFrameProcesser> processer;
        EXPECT_EQ(ModuleFactory()->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(),
                                                             processer.GetAddressOf()),
                  0);
        if (!processer) return processer;
        auto type = ComPtr<HostMediaType>::Attach(HostMediaType::Create(MEDIASUBTYPE_YV12, VideoFormatBlock::VideoInfo2, 64, 36));
        EXPECT_EQ(processer->SetSourceMediaType(type.Get()), 0);
        return processer;
    }

    // A 64 x 36 frame in the given format, filled with one opaque colour. The source is 64 * 36 =
    // 2304 BGRA pixels with rows of 64 * 4 = 256 bytes.
    static ComPtr<HostVideoFrame> Decoded(int32_t format) {
        auto frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreatePlanar(format, 64, 36));
        const std::vector<uint32_t> pixels(64 * 36, 0xFF3080C0u);
        frame->FillFromBgra(pixels.data(), 64 * 4);
        return frame;
    }

    ComPtr<ID3D11DeviceContext> m_d3dContext;
    std::unique_ptr<ContextLockWatch> m_watch;
};

// The steps share image, dynamic, target and canvas by reference: the first two steps fill the
// images, BeginPresent supplies the canvas that the clear, the capture and EndPresent use. Moving
// a step ahead of its source would use a null pointer.
TEST_F(ContextLockThroughModule, ImagesEffectsCanvasesCaptureAndCompositorLockTheContext) {
    ComPtr<IImageFrame> image, dynamic, target;
    ComPtr<ICanvas> canvas;
    ComPtr<IImageCompositor> compositor;
    ASSERT_EQ(ModuleFactory()->CreateImageCompositor(m_device.Get(), m_logging.Attributes(), compositor.GetAddressOf()),
              0);
    ComPtr<IImageAdjustColor> adjust;
    ASSERT_EQ(ModuleFactory()->CreateEffectAdjustColor(m_logging.Attributes(), adjust.GetAddressOf()), 0);
    ComPtr<IImageFilterEffect> filter;
    ASSERT_EQ(adjust->QueryInterface(IID_IImageFilterEffect, reinterpret_cast<void**>(filter.GetAddressOf())), S_OK);
    adjust->SetSaturation(-50);
    const std::vector<uint32_t> pixels(64 * 36, 0x80FF8040u);
    ExpectLocked({
        {"CreateImageWithBits", true, [&] { image = FrameOf(pixels, 64, 36); }},
        {"CreateImage", false,
         [&] {
             EXPECT_EQ(m_images->CreateImage(64, 36, dynamic.GetAddressOf(), false), 0);
             EXPECT_EQ(m_images->CreateImage(64, 36, target.GetAddressOf(), false), 0);
         }},
        // The factory's images are not dynamic: refused before the context.
        {"IImageFrame::Update", false, [&] { dynamic->Update(pixels.data(), 64, 36, 64 * 4, true, nullptr, 0); }},
        {"IImageFrame::GetPixel", false, [&] { dynamic->GetPixel(3, 2); }},
        {"AlphaBlend", true,
         [&] {
             // A 32 x 26 rectangle inside the 64 x 36 target, so this blend does not cover the
             // whole image as the 10-bit one without a rectangle may.
             const RECT to = {8, 4, 40, 30};
             EXPECT_EQ(compositor->AlphaBlend(image.Get(), nullptr, target.Get(), &to), 0);
         }},
        {"AlphaBlend into a 10-bit image", true,
         [&] {
             ComPtr<IImageFrame> tenBit;
             EXPECT_EQ(m_images->CreateImage(64, 36, tenBit.GetAddressOf(), true), 0);
             EXPECT_EQ(compositor->AlphaBlend(image.Get(), nullptr, tenBit.Get(), nullptr), 0);
         }},
        {"IImageFilterEffect::Process", true,
         [&] {
             // Has to come before Process, which answers ERR_INVALID_STATE on an effect that was
             // not initialized.
             EXPECT_EQ(filter->Initialize(m_device.Get()), 0);
             EXPECT_EQ(filter->Process(image.Get(), target.Get()), 0);
         }},
        {"BeginPresent", false, [&] { EXPECT_EQ(m_chain->BeginPresent(canvas.GetAddressOf()), 0); }},
        {"ICanvas::Clear", true, [&] { canvas->Clear(nullptr, kBackground); }},
        {"GetCurrentImage", true,
         [&] {
             ComPtr<OrvaPlayer::Common::IMemoryBuffer> shot;
             EXPECT_EQ(m_chain->GetCurrentImage(canvas.Get(), shot.GetAddressOf()), 0);
         }},
        {"EndPresent", false, [&] { EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0); }},
        {"CreateCanvas", false,
         [&] {
             // Lets go of the presented canvas first, because the same pointer receives the new
             // one.
             canvas = nullptr;
             EXPECT_EQ(m_chain->CreateCanvas(64, 36, 1, canvas.GetAddressOf()), 0);
             // This clear is checked for protection too, although the step does not demand a
             // context call. The guard keeps a failed CreateCanvas a reported failure and not a
             // crash.
             if (canvas) canvas->Clear(nullptr, kBackground);
         }},
    });
}

TEST_F(ContextLockThroughModule, FrameConversionsLockTheContext) {
    ComPtr<IVideoFrameProcesser> processer = Processer();
    ASSERT_TRUE(processer);
    // Converts into a fresh image that is released on return, so no conversion can reuse the
    // previous one's result.
    auto convert = [&](HostVideoFrame* frame) {
        ComPtr<IImageFrame> image;
        EXPECT_EQ(processer->ConvertToImageFrame(frame, image.GetAddressOf()), 0);
    };
    ComPtr<HostVideoFrame> planar = Decoded(AV_FRAME_FORMAT_YUV420P);
    ComPtr<HostVideoFrame> tenBit = Decoded(AV_FRAME_FORMAT_YUV420P10LE);
    ComPtr<HostVideoFrame> bgra = Decoded(AV_FRAME_FORMAT_BGRA);
    // Same format and pixels as tenBit; the valid HDR10 record set below is the one difference
    // between the two steps.
    ComPtr<HostVideoFrame> hdr = Decoded(AV_FRAME_FORMAT_YUV420P10LE);
    Hdr10MetaData metaData = {};
    metaData.valid = 1;
    hdr->SetHdr10MetaData(metaData);
    ComPtr<HostVideoFrame> interlaced = Decoded(AV_FRAME_FORMAT_YUV420P);
    interlaced->SetInterlaced(true, true);
    ExpectLocked({
        {"YUV420P", true, [&] { convert(planar.Get()); }},
        {"YUV420P10LE", true, [&] { convert(tenBit.Get()); }},
        {"BGRA", true, [&] { convert(bgra.Get()); }},
        {"HDR10 frame", true, [&] { convert(hdr.Get()); }},
        {"interlaced, deinterlaced", true,
         [&] {
             // Switched on in the last step, so the conversions before it run without the setting.
             // The same interlaced frame is then converted twice within one run, and both
             // conversions are checked.
             processer->SetDeinterlace(1);
             convert(interlaced.Get());
             convert(interlaced.Get());
         }},
    });
}

// Decoder textures go through the video processor (the doubles stand in for
// it and for NV12 surfaces) and are copied on the immediate context.
TEST_F(ContextLockThroughModule, DecoderTextureConversionLocksTheContext) {
    // SetUp already placed a watch. It is taken out so that the doubles patch the unwatched
    // tables, and a new one then goes on top, where it sees the module's calls first.
    m_watch.reset();  // the doubles' slots go under the watch's
    OrvaTest::VideoDeviceDouble video;
    OrvaTest::VideoServicesPatch patch(&video);
    ASSERT_TRUE(patch.Ready());
    m_watch = std::make_unique<ContextLockWatch>(m_d3dContext.Get());
    ASSERT_TRUE(m_watch->Ready());
    {
        // The scope releases the processer, surface and frame while the doubles are still in
        // place.
        ComPtr<IVideoFrameProcesser> processer;
        ASSERT_EQ(ModuleFactory()->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(),
                                                             processer.GetAddressOf()),
                  0);
        // The media type and the texture agree: NV12, 32 x 16, with the DXVA compression marking
        // the input as decoder surfaces.
        auto type = ComPtr<HostMediaType>::Attach(
            HostMediaType::Create(MEDIASUBTYPE_NV12, VideoFormatBlock::VideoInfo2, 32, 16, BI_COMPRESSION_DXVA));
        ASSERT_EQ(processer->SetSourceMediaType(type.Get()), 0);
        ComPtr<ID3D11Device> d3d;
        m_d3dContext->GetDevice(d3d.GetAddressOf());
        const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_NV12, 32, 16, 1, 1, D3D11_BIND_DECODER);
        ComPtr<ID3D11Texture2D> surface;
        ASSERT_EQ(d3d->CreateTexture2D(&desc, nullptr, surface.GetAddressOf()), S_OK);
        auto frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateTexture(surface.Get(), 0, 32, 16));
        ExpectLocked({
            {"decoder texture", true,
             [&] {
                 ComPtr<IImageFrame> image;
                 EXPECT_EQ(processer->ConvertToImageFrame(frame.Get(), image.GetAddressOf()), 0);
             }},
        });
        // Shows that the conversion really went through the doubled video processor; otherwise the
        // step could pass on some other path.
        EXPECT_GT(video.VideoContext().blts.size(), 0u);
    }
    // Patches come off in the reverse order of going on. Left to TearDown, the watch would outlive
    // the doubles' patch, which is a local of this test.
    m_watch.reset();
}

// Settings pile up from step to step. Rotation, mirror and alpha blending are put back, while
// stretch, the colour effect, the mosaic area, super-resolution and auto enhance stay on, so later
// paints run with all of those and the paint after the reset follows with them still requested.
TEST_F(ContextLockThroughModule, PaintWithEachEffectAndStageLocksTheContext) {
    ComPtr<IImageAdjustColor> adjust;
    ASSERT_EQ(ModuleFactory()->CreateEffectAdjustColor(m_logging.Attributes(), adjust.GetAddressOf()), 0);
    ComPtr<IImageEffect> effect;
    ASSERT_EQ(adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf())), S_OK);
    ComPtr<IImageFrame> picture = PatternFrame(160, 90);
    ASSERT_TRUE(picture);
    Hand(picture.Get());
    // One paint outside the watch's Run, so the first checked step is a repeat paint and not the
    // very first.
    PaintOnce();
    // 100 x 70 pixels, inside the 160 x 90 picture.
    const RECT area = {20, 10, 120, 80};
    ExpectLocked({
        {"paint", true, [&] { PaintOnce(); }},
        {"paint turned, mirrored and stretched", true,
         [&] {
             m_presenter->SetRotation(ROTATION_90);
             m_presenter->SetMirror(1);
             m_presenter->SetDisplayMode(DISPLAY_MODE_STRETCH);
             PaintOnce();
             m_presenter->SetRotation(0);
             m_presenter->SetMirror(0);
         }},
        {"paint with the colour adjustment", true,
         [&] {
             EXPECT_EQ(m_presenter->AddImageEffect(-1, effect.Get()), 0);
             // Changed after the effect was added, so the paint that follows has a contrast set on
             // an effect already in the presenter.
             adjust->SetContrast(40);
             PaintOnce();
         }},
        {"paint with alpha blending", true,
         [&] {
             m_presenter->SetAlphaBlend(1);
             PaintOnce();
             m_presenter->SetAlphaBlend(0);
         }},
        {"paint with mosaic", true,
         [&] {
             EXPECT_EQ(m_presenter->AddMosaicArea(&area), 0);
             PaintOnce();
         }},
        {"paint with super-resolution", true,
         [&] {
             // Success is 1 here, unlike the neighbouring calls, which answer 0.
             EXPECT_EQ(m_presenter->EnableSuperResolution(1), 1);
             PaintOnce();
         }},
        {"paint with auto enhance", true,
         [&] {
             EXPECT_EQ(m_presenter->SetAutoEnhance(1, 0, nullptr), 0);
             // Both paints belong to one run, so an unprotected call in either of them fails the
             // step.
             PaintOnce();
             PaintOnce();
         }},
        {"paint a 10-bit picture", true,
         [&] {
             ComPtr<IImageFrame> tenBit;
             EXPECT_EQ(m_images->CreateImage(160, 90, tenBit.GetAddressOf(), true), 0);
             Hand(tenBit.Get());
             PaintOnce();
         }},
        {"paint an interlaced picture", true,
         [&] {
             ComPtr<IVideoFrameProcesser> processer = Processer();
             // Inside the lambda a failed ASSERT leaves just this step; the steps after it still
             // run.
             ASSERT_TRUE(processer);
             processer->SetDeinterlace(1);
             ComPtr<HostVideoFrame> frame = Decoded(AV_FRAME_FORMAT_YUV420P);
             frame->SetInterlaced(true, true);
             ComPtr<IImageFrame> image;
             EXPECT_EQ(processer->ConvertToImageFrame(frame.Get(), image.GetAddressOf()), 0);
             Hand(image.Get());
             PaintOnce();
         }},
        {"device loss and reset", false, [&] { LoseAndResetTheDevice(); }},
        {"paint after the reset with every stage", true,
         [&] {
             // A new picture is made and handed over, since the earlier ones were created before
             // the device was reset.
             Hand(PatternFrame(160, 90).Get());
             PaintOnce();
         }},
    });
}

}  // namespace
