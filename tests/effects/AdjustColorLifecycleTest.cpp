// Initialisation, device loss and reset, and failures of the platform on
// the way, with faults injected into the real device's tables.
#include <gtest/gtest.h>

#include <d3d10.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "OrvaResultCodes.h"
#include "effects/DX11EffectAdjustColor.h"
#include "frame/LoggerHolder.h"
#include "tests/effects/AdjustColorFixture.h"
#include "tests/support/ComSlots.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/RefusedCall.h"

namespace {

using namespace OrvaTest;
using namespace OrvaMediaAPI;

constexpr const wchar_t* kProcess = L"OrvaMediaAPI::Impl::DX11EffectAdjustColor::Process";
constexpr const wchar_t* kNotInitialized = L"No device, not initialized or device is lost.";

// Takes the place of LockResource, so that a shader program stored as a resource is found but
// gives no bytes.
LPVOID WINAPI LockNothing(HGLOBAL) { return nullptr; }

// Release returns the count left after it, so the pair reads the count without changing it. Tests
// compare the number with one read earlier instead of a fixed value, because the count also
// includes references held elsewhere.
ULONG ReferenceCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// True when another thread can take the device's multithread protection
// within two seconds, i.e. nobody left it held.
bool MultithreadProtectionIsFree(ID3D11DeviceContext* context) {
    ComPtr<ID3D10Multithread> multithread;
    // A context that does not offer the interface counts as not free, so the caller's expectation
    // fails instead of passing unchecked.
    if (FAILED(context->QueryInterface(__uuidof(ID3D10Multithread),
                                       reinterpret_cast<void**>(multithread.GetAddressOf()))))
        return false;
    // Shared and captured by value, as is the interface pointer, because a probe that is stuck
    // outlives this function and must not refer to its locals.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The lock can be entered again by the thread that owns it, so a try on the test's own thread
    // would succeed even if Process had left it held. Enter has no timeout, hence the polling
    // below.
    std::thread probe([multithread, done] {
        multithread->Enter();
        multithread->Leave();
        done->store(true);
    });
    // 200 waits of 10 ms make the two seconds; a free lock normally ends the loop after the first
    // few.
    for (int i = 0; i < 200 && !done->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done->load()) {
        probe.join();
        return true;
    }
    // Joining would block for good on a lock that nobody releases, and destroying a thread that is
    // still joinable terminates the program, so the probe is let go.
    probe.detach();
    return false;
}

class AdjustColorLifecycle : public AdjustColorFixture {
protected:
    // Process on a neutral 2 x 2 white picture; true when it ran and wrote
    // 254.5/255.
    bool ProcessesWhite(D3DTestDevice& gpu) {
        // Four pixels for the 2 x 2 source. Both textures are made on the device passed in, which
        // must be the one the effect currently uses, since Direct3D 11 objects of different
        // devices cannot be mixed.
        std::vector<uint32_t> white(4, 0xFFFFFFFF);
        auto source = gpu.CreateTexture(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM, white.data());
        // A float target keeps the expected 254.5/255, about 0.998, apart from 1.0. Eight bits per
        // channel would round it to 254 or 255.
        auto target = gpu.CreateTexture(2, 2, DXGI_FORMAT_R32G32B32A32_FLOAT, nullptr);
        auto sourceFrame = TestImageFrame::Create(source.Get());
        auto targetFrame = TestImageFrame::Create(target.Get());
        if (m_effect->Process(sourceFrame.Get(), targetFrame.Get()) != 0) return false;
        Readback readback = ReadTexture(gpu.Device(), gpu.Context(), target.Get());
        float channels[4];
        Channels(readback, 1, 1, channels);
        return std::fabs(channels[0] - 254.5f / 255.0f) < kFloatTolerance;
    }

    // Serves the tests that expect a refusal or a failure: only the result code matters, so the
    // source is left without pixel data. Its textures belong to m_gpu even while the effect is on
    // another device.
    int32_t ProcessOnce() {
        auto source = m_gpu.CreateTexture(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr);
        auto target = m_gpu.CreateTexture(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr);
        auto sourceFrame = TestImageFrame::Create(source.Get());
        auto targetFrame = TestImageFrame::Create(target.Get());
        return m_effect->Process(sourceFrame.Get(), targetFrame.Get());
    }

    // Compares the whole text, including a line end. Initialize's report of a failed creation ends
    // in "\r\n" and OnDeviceReset's does not, so the two are counted apart.
    size_t CountText(const std::wstring& text) const {
        size_t count = 0;
        for (const auto& message : m_logging.Logger().Messages()) count += message.text == text;
        return count;
    }
};

TEST_F(AdjustColorLifecycle, ProcessBeforeInitializeIsRefused) {
    EXPECT_EQ(ProcessOnce(), ERR_INVALID_STATE);
    auto messages = m_logging.Logger().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, 1u);
    EXPECT_EQ(messages[0].text, kNotInitialized);
    EXPECT_EQ(messages[0].file, L"DX11EffectAdjustColor");
    EXPECT_EQ(messages[0].function, kProcess);
}

TEST_F(AdjustColorLifecycle, InitializeWithoutADirect3DDeviceIsRefused) {
    EXPECT_EQ(m_effect->Initialize(nullptr), ERR_NO_DEVICE);

    // This time the video device exists but has no Direct3D device to give, which leads to the
    // same result code as a null video device.
    m_videoDevice->SetDevice(nullptr);
    EXPECT_EQ(m_effect->Initialize(m_videoDevice.Get()), ERR_NO_DEVICE);
    auto messages = m_logging.Logger().Messages();
    // Only the last message is looked at, so the test does not depend on whether the null call
    // above logged something.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, L"No D3D device");
    EXPECT_EQ(messages.back().level, 3u);
    EXPECT_EQ(messages.back().function, L"OrvaMediaAPI::Impl::DX11EffectAdjustColor::Initialize");

    // Cleared so that the count of 1 below belongs to the Process call alone.
    m_logging.Logger().ClearMessages();
    EXPECT_EQ(ProcessOnce(), ERR_INVALID_STATE);
    EXPECT_EQ(CountText(kNotInitialized), 1u);
}

TEST_F(AdjustColorLifecycle, LossDropsEveryDeviceObjectAndResetRebuildsOnTheNewDevice) {
    const ULONG baseline = ReferenceCount(m_gpu.Device());
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    ASSERT_TRUE(ProcessesWhite(m_gpu));

    m_effect->OnDeviceLost();
    // Each object created from a device keeps a reference to it, so a single shader, buffer or
    // state left in the effect would raise the count above the baseline.
    EXPECT_EQ(ReferenceCount(m_gpu.Device()), baseline) << "an object of the lost device is still held";
    EXPECT_EQ(ProcessOnce(), ERR_INVALID_STATE);
    EXPECT_EQ(CountText(kNotInitialized), 1u);

    D3DTestDevice replacement;
    ASSERT_TRUE(replacement.Valid());
    m_videoDevice->SetDevice(replacement.Device());
    m_effect->OnDeviceReset();
    EXPECT_TRUE(ProcessesWhite(replacement));
    // Less the stand-in's own reference, which now goes to the replacement.
    EXPECT_EQ(ReferenceCount(m_gpu.Device()), baseline - 1);
}

TEST_F(AdjustColorLifecycle, ResetWithoutADeviceKeepsTheLossStatus) {
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    m_effect->OnDeviceLost();
    m_videoDevice->SetDevice(nullptr);
    // The rebuild finds no device and must leave the effect lost, so that Process goes on
    // answering ERR_INVALID_STATE.
    m_effect->OnDeviceReset();
    EXPECT_TRUE(m_logging.Logger().Contains(L"No D3D device"));
    EXPECT_EQ(ProcessOnce(), ERR_INVALID_STATE);

    m_videoDevice->SetDevice(m_gpu.Device());
    // A second reset is enough once a device is back. Initialize is not called again, so the
    // effect must have kept its video device through the loss and the failed reset.
    m_effect->OnDeviceReset();
    EXPECT_TRUE(ProcessesWhite(m_gpu));
}

TEST_F(AdjustColorLifecycle, ResetOfAnEffectNeverInitialisedDoesNothing) {
    m_effect->OnDeviceLost();
    m_effect->OnDeviceReset();
    EXPECT_EQ(ProcessOnce(), ERR_INVALID_STATE);
    EXPECT_EQ(m_videoDevice->ServiceRequests(), 0);
}

TEST_F(AdjustColorLifecycle, FailedRebuildFailsEveryProcessUntilAGoodReset) {
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    m_effect->OnDeviceLost();
    // The refusal lasts only while the lambda runs. Afterwards the device creates shaders again,
    // which the reset at the end relies on.
    OrvaTest::RefuseCalls(m_gpu.Device(), OrvaTest::Slots::Device::kCreatePixelShader, &OrvaTest::RefusingCreatePixelShader,
                          E_OUTOFMEMORY, [&] { m_effect->OnDeviceReset(); });
    EXPECT_EQ(CountText(L"CreatePixelShader failed: hr = 0x8007000E"), 1u);
    EXPECT_EQ(CountText(L"CreateDeviceResources failed: qr = -19542"), 1u);

    m_logging.Logger().ClearMessages();
    // The device would work by now, so a Process that quietly tried the rebuild again would
    // succeed here. The failure has to stick, with the same code on each call, until the host
    // resets.
    EXPECT_EQ(ProcessOnce(), ERR_CREATE_RESOURCE);
    EXPECT_EQ(ProcessOnce(), ERR_CREATE_RESOURCE);
    auto messages = m_logging.Logger().Messages();
    // One message for each of the two calls: the refusal is logged every time, not just once.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, L"Invalid status: qr_status = -19542");
    EXPECT_EQ(messages[0].level, 1u);

    m_effect->OnDeviceReset();
    EXPECT_TRUE(ProcessesWhite(m_gpu));
}

TEST_F(AdjustColorLifecycle, FailedInitializeLeavesProcessRefused) {
    OrvaTest::RefuseCalls(m_gpu.Device(), OrvaTest::Slots::Device::kCreateBuffer, &OrvaTest::RefusingCreateBuffer,
                          E_OUTOFMEMORY, [&] { EXPECT_EQ(m_effect->Initialize(m_videoDevice.Get()), ERR_CREATE_RESOURCE); });
    EXPECT_EQ(CountText(L"CreateBuffer failed: hr = 0x8007000E"), 1u);
    EXPECT_EQ(CountText(L"CreateDeviceResources failed: qr = -19542\r\n"), 1u);

    m_logging.Logger().ClearMessages();
    // A first Initialize that fails leaves the effect as if never initialised, so the answer is
    // ERR_INVALID_STATE. A failed rebuild of an effect that once worked answers
    // ERR_CREATE_RESOURCE instead.
    EXPECT_EQ(ProcessOnce(), ERR_INVALID_STATE);
    EXPECT_EQ(CountText(kNotInitialized), 1u);
}

// A host that removes the effect and adds it again calls Initialize again
// with the same video device: it keeps working, and catches up with what it
// missed while out of the array.
TEST_F(AdjustColorLifecycle, InitializeAgainOnItsVideoDeviceKeepsOrRebuildsItsObjects) {
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    // Includes the objects the effect has just made, and is the level that a second Initialize
    // must neither raise nor lower.
    const ULONG held = ReferenceCount(m_gpu.Device());
    m_logging.Logger().ClearMessages();
    EXPECT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    EXPECT_TRUE(m_logging.Logger().Messages().empty());
    EXPECT_EQ(ReferenceCount(m_gpu.Device()), held) << "objects were made again";
    EXPECT_TRUE(ProcessesWhite(m_gpu));

    // Lost in the array, then removed; the reset went by without it.
    m_effect->OnDeviceLost();
    D3DTestDevice replacement;
    ASSERT_TRUE(replacement.Valid());
    const ULONG bare = ReferenceCount(replacement.Device());
    m_videoDevice->SetDevice(replacement.Device());
    EXPECT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    EXPECT_TRUE(ProcessesWhite(replacement));

    // Still on the old device while the video device has a new one: nothing
    // of the old one is kept.
    m_videoDevice->SetDevice(m_gpu.Device());
    EXPECT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    // Back to the bare count without any OnDeviceLost: Initialize itself has to notice that the
    // device changed and let go of everything made on the old one.
    EXPECT_EQ(ReferenceCount(replacement.Device()), bare);
    EXPECT_TRUE(ProcessesWhite(m_gpu));

    // A rebuild that fails is reported as Initialize's and keeps Process
    // refused; the next attempt succeeds.
    m_effect->OnDeviceLost();
    m_logging.Logger().ClearMessages();
    OrvaTest::RefuseCalls(m_gpu.Device(), OrvaTest::Slots::Device::kCreatePixelShader, &OrvaTest::RefusingCreatePixelShader,
                          E_OUTOFMEMORY, [&] { EXPECT_EQ(m_effect->Initialize(m_videoDevice.Get()), ERR_CREATE_RESOURCE); });
    EXPECT_EQ(CountText(L"CreateDeviceResources failed: qr = -19542\r\n"), 1u);
    // ERR_CREATE_RESOURCE and not ERR_INVALID_STATE, because this effect had been initialised
    // successfully before the rebuild failed.
    EXPECT_EQ(ProcessOnce(), ERR_CREATE_RESOURCE);
    // Initialize may recover from a failed rebuild by itself; no OnDeviceReset is needed in
    // between.
    EXPECT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    EXPECT_TRUE(ProcessesWhite(m_gpu));

    // No Direct3D device to rebuild on.
    m_effect->OnDeviceLost();
    m_videoDevice->SetDevice(nullptr);
    EXPECT_EQ(m_effect->Initialize(m_videoDevice.Get()), ERR_NO_DEVICE);
    EXPECT_TRUE(m_logging.Logger().Contains(L"No D3D device"));
}

struct ProcessFault {
    const char* name;
    // Chooses whose function table the slot indexes: the immediate context's when true, the
    // device's when false. A slot number means a different method in each.
    bool onContext;
    size_t slot;
    void* replacement;
    HRESULT result;
    const wchar_t* message;
};

// Each failure inside Process returns ERR_CREATE_RESOURCE after its message,
// leaves the caller's render target bound and the multithread protection
// free, and the next call works again.
TEST_F(AdjustColorLifecycle, FailuresInsideProcessLeaveTheContextAsFound) {
    const ProcessFault faults[] = {
        {"vertex buffer", false, OrvaTest::Slots::Device::kCreateBuffer, reinterpret_cast<void*>(&OrvaTest::RefusingCreateBuffer),
         E_OUTOFMEMORY, L"ID3D11Device::CreateBuffer failed: hr = 0x8007000E"},
        {"source view", false, OrvaTest::Slots::Device::kCreateShaderResourceView,
         reinterpret_cast<void*>(&OrvaTest::RefusingCreateShaderView), E_INVALIDARG,
         L"CreateShaderResourceView failed: hr = 0x80070057"},
        {"constants", true, OrvaTest::Slots::Context::kMap, reinterpret_cast<void*>(&OrvaTest::RefusingMap),
         DXGI_ERROR_DEVICE_REMOVED, L"LoadShader failed: hr = 0x887A0005\r\n"},
    };
    // Initialised before any fault is put in place, so that refusing CreateBuffer hits the vertex
    // buffer made inside Process and not the constant buffer, which already exists.
    ASSERT_EQ(m_effect->Initialize(m_videoDevice.Get()), 0);
    // Never drawn to by the effect; its view is only a pointer that can be recognised when the
    // binding is read back.
    auto sentinel = m_gpu.CreateTexture(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr);
    ComPtr<ID3D11RenderTargetView> sentinelView;
    ASSERT_HRESULT_SUCCEEDED(m_gpu.Device()->CreateRenderTargetView(sentinel.Get(), nullptr, sentinelView.GetAddressOf()));

    for (const ProcessFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        m_logging.Logger().ClearMessages();
        ID3D11RenderTargetView* bound = sentinelView.Get();
        // Bound again for every fault, so that each pass starts from a known target whatever the
        // previous one left behind.
        m_gpu.Context()->OMSetRenderTargets(1, &bound, nullptr);
        // Both pointers are cast to void* because the two branches of the conditional need a
        // common type.
        void* object = fault.onContext ? static_cast<void*>(m_gpu.Context()) : static_cast<void*>(m_gpu.Device());
        OrvaTest::RefuseCalls(object, fault.slot, fault.replacement, fault.result,
                              [&] { EXPECT_EQ(ProcessOnce(), ERR_CREATE_RESOURCE); });
        auto messages = m_logging.Logger().Messages();
        // Exactly one message: a failing step must not be reported a second time by Process
        // itself.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, fault.message);
        EXPECT_EQ(messages[0].level, 1u);

        ComPtr<ID3D11RenderTargetView> current;
        // OMGetRenderTargets adds a reference to the view it returns, which the ComPtr declared
        // anew in each pass releases.
        m_gpu.Context()->OMGetRenderTargets(1, current.GetAddressOf(), nullptr);
        EXPECT_EQ(current.Get(), sentinelView.Get());
        EXPECT_TRUE(MultithreadProtectionIsFree(m_gpu.Context()));
        // Runs without a reset in between, which shows that a failure during a call does not put
        // the effect into a lasting error state.
        EXPECT_TRUE(ProcessesWhite(m_gpu));
    }
    // A successful pass restores the caller's target as well.
    ComPtr<ID3D11RenderTargetView> current;
    m_gpu.Context()->OMGetRenderTargets(1, current.GetAddressOf(), nullptr);
    EXPECT_EQ(current.Get(), sentinelView.Get());
}

struct CreationFault {
    const char* name;
    // 0 is free to serve as a marker, since entry 0 of a COM table is QueryInterface and never a
    // creation method.
    size_t slot;            // ID3D11Device slot, or 0 for the program lock
    void* replacement;
    // Plays no part for the program lock, where the replacement fails by returning null and no
    // HRESULT is involved.
    HRESULT result;
    const wchar_t* message;  // null: the step fails without a message of its own
};

// Each step of building the device objects, failing in Initialize and in a
// rebuild: the step's own message (if any) once, then the caller's, each at
// level 1 under its own function, and ERR_CREATE_RESOURCE.
TEST_F(AdjustColorLifecycle, EveryCreationStepFailureIsReportedOnceOnBothPaths) {
    const CreationFault faults[] = {
        {"vertex program", OrvaTest::Slots::Device::kCreateVertexShader,
         reinterpret_cast<void*>(&OrvaTest::RefusingCreateVertexShader), E_FAIL, L"CreateVertexShader failed: hr = 0x80004005"},
        {"input layout", OrvaTest::Slots::Device::kCreateInputLayout,
         reinterpret_cast<void*>(&OrvaTest::RefusingCreateInputLayout), E_INVALIDARG,
         L"CreateInputLayout failed: hr = 0x80070057"},
        {"pixel program", OrvaTest::Slots::Device::kCreatePixelShader,
         reinterpret_cast<void*>(&OrvaTest::RefusingCreatePixelShader), E_OUTOFMEMORY,
         L"CreatePixelShader failed: hr = 0x8007000E"},
        {"constant buffer", OrvaTest::Slots::Device::kCreateBuffer, reinterpret_cast<void*>(&OrvaTest::RefusingCreateBuffer),
         E_OUTOFMEMORY, L"CreateBuffer failed: hr = 0x8007000E"},
        {"program lock", 0, reinterpret_cast<void*>(&LockNothing), S_OK, nullptr},
    };
    const std::wstring kFile = L"DX11EffectAdjustColor";
    const std::wstring kCreate = L"OrvaMediaAPI::Impl::DX11EffectAdjustColor::CreateDeviceResources";

    // Checks the complete log of one attempt. With a step message two entries are expected, the
    // step's first and the caller's last; without one the caller's entry is the only one.
    auto expectReport = [&](const wchar_t* stepMessage, const wchar_t* callerMessage, const wchar_t* caller) {
        auto messages = m_logging.Logger().Messages();
        const size_t expected = stepMessage ? 2u : 1u;
        ASSERT_EQ(messages.size(), expected);
        if (stepMessage) {
            EXPECT_EQ(messages[0].text, stepMessage);
            EXPECT_EQ(messages[0].function, kCreate);
        }
        for (const auto& message : messages) {
            EXPECT_EQ(message.level, 1u);
            EXPECT_EQ(message.file, kFile);
        }
        // The last entry is the caller's in both cases, so no index has to be worked out.
        EXPECT_EQ(messages.back().text, callerMessage);
        EXPECT_EQ(messages.back().function, caller);
    };
    // Runs the step with one fault in place and takes the fault away afterwards. LockResource is a
    // function imported by the program and not a device method, so it needs an import patch, which
    // lasts until the end of its block.
    auto fail = [&](const CreationFault& fault, auto&& step) {
        if (fault.slot == 0) {
            ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "LockResource", fault.replacement);
            ASSERT_TRUE(patch.Applied());
            step();
        } else {
            OrvaTest::RefuseCalls(m_gpu.Device(), fault.slot, fault.replacement, fault.result, step);
        }
    };

    for (const CreationFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // A new effect for each fault, because the first half needs one that has never been
        // initialised.
        ComPtr<IImageAdjustColor> adjust;
        ASSERT_EQ(Impl::DX11EffectAdjustColor::CreateInstance(
                      Impl::LoggerHolder::FromAttributes(m_logging.Attributes()), adjust.GetAddressOf()),
                  0);
        ComPtr<IImageFilterEffect> effect;
        ASSERT_EQ(adjust.As(IID_IImageFilterEffect, reinterpret_cast<void**>(effect.GetAddressOf())), S_OK);

        m_logging.Logger().ClearMessages();
        // Starts as success, so that a step that was never run, as when the patch could not be
        // applied, fails the check below.
        int32_t qr = 0;
        fail(fault, [&] { qr = effect->Initialize(m_videoDevice.Get()); });
        EXPECT_EQ(qr, ERR_CREATE_RESOURCE);
        expectReport(fault.message, L"CreateDeviceResources failed: qr = -19542\r\n",
                     L"OrvaMediaAPI::Impl::DX11EffectAdjustColor::Initialize");

        // A good rebuild, then one that fails at the same step.
        effect->OnDeviceLost();
        // This works although Initialize has failed: the effect still has the video device it was
        // given then, and without it the failing reset further down would have nothing to report.
        effect->OnDeviceReset();
        // Lost once more, so that the next reset has to create every object again and reaches the
        // failing step.
        effect->OnDeviceLost();
        m_logging.Logger().ClearMessages();
        fail(fault, [&] { effect->OnDeviceReset(); });
        expectReport(fault.message, L"CreateDeviceResources failed: qr = -19542",
                     L"OrvaMediaAPI::Impl::DX11EffectAdjustColor::OnDeviceReset");
    }
}

}  // namespace
