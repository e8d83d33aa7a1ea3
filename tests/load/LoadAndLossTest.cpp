// A player's long run, compressed: a decoding thread converts 10,000 small
// YUV 4:2:0 frames with the video frame processer and hands them to the
// presenter while the window's thread paints and presents them through the
// canvas chain; 100 presents, spread through the run, report a removed
// device, and each time the host takes every object through the loss and the
// reset. Nothing may crash or hang, every frame is painted or dropped, and
// every Direct3D device of the run is released once nothing needs it.
#include <gtest/gtest.h>

#include <d3d11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ICanvasChain.h"
#include "IImageAdjustColor.h"
#include "IPresentLayer.h"
#include "IVideoFrameProcesser.h"
#include "MediaTypeRecords.h"
#include "OrvaMediaAPI.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "frame/ComPtr.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostServices.h"
#include "host/objects/HostVideoFrame.h"
#include "host/objects/HostWindow.h"
#include "host/objects/ImageFrameSource.h"
#include "host/objects/PresentationContext.h"
#include "tests/load/CountingFrameSource.h"
#include "tests/load/PresentLoss.h"
#include "tests/load/Watchdog.h"
#include "tests/support/CapturedBmp.h"
#include "tests/support/HostLogging.h"
#include "tests/support/PresenterHost.h"
#include "tests/support/StartLine.h"

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using OrvaPlayer::Host::HostVideoFrame;

namespace {

constexpr int kFrames = 10000;
constexpr int kLosses = 100;
constexpr int kFrameWidth = 64, kFrameHeight = 36;
constexpr uint32_t kColours[] = {0xFFC03020, 0xFF20A040, 0xFF3050C0, 0xFFE0E0E0};
constexpr size_t kColourCount = sizeof(kColours) / sizeof(kColours[0]);

// Loss k (1 to kLosses) is asked for when the decoder reaches this frame.
int LossFrame(int k) { return k * kFrames / (kLosses + 1); }

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

class LoadAndLoss : public ::testing::Test {
protected:
    void SetUp() override {
        VideoDeviceFactory* factory = OrvaTest::ModuleFactory();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->CreateVideoDevice(m_window.Handle64(), m_logging.Attributes(), m_device.GetAddressOf()), 0);
        ASSERT_NO_FATAL_FAILURE(KeepCurrentDevice());
        ASSERT_EQ(factory->CreateCanvasChain(m_device.Get(), m_logging.Attributes(), m_chain.GetAddressOf()), 0);
        ASSERT_NO_FATAL_FAILURE(m_host.Create(m_device.Get(), m_logging.Attributes()));
        // The colour effect in the array, as the player has it.
        ASSERT_EQ(factory->CreateEffectAdjustColor(m_logging.Attributes(), m_adjust.GetAddressOf()), 0);
        ComPtr<IImageEffect> effect;
        ASSERT_EQ(m_adjust->QueryInterface(IID_IImageEffect, reinterpret_cast<void**>(effect.GetAddressOf())), S_OK);
        ASSERT_EQ(m_presenter->AddImageEffect(-1, effect.Get()), 0);

        ASSERT_EQ(factory->CreateVideoFrameProcesser(m_device.Get(), m_logging.Attributes(), m_processer.GetAddressOf()), 0);
        auto type = ComPtr<OrvaPlayer::Host::HostMediaType>::Attach(OrvaPlayer::Host::HostMediaType::Create(
            MEDIASUBTYPE_YV12, OrvaPlayer::Host::VideoFormatBlock::VideoInfo2, kFrameWidth, kFrameHeight));
        ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
        for (uint32_t colour : kColours) {
            auto frame = ComPtr<HostVideoFrame>::Attach(
                HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, kFrameWidth, kFrameHeight));
            std::vector<uint32_t> pixels(size_t(kFrameWidth) * kFrameHeight, colour);
            frame->FillFromBgra(pixels.data(), kFrameWidth * 4);
            m_decoded.push_back(frame);
        }
        ASSERT_TRUE(m_loss.Applied());
    }

    // The decoding thread: converts, hands over, and asks for the losses.
    void Decode() {
        for (int i = 0; i < kFrames && !m_stop.load(); ++i) {
            const int nextLoss = m_lossesAsked.load() + 1;
            if (nextLoss <= kLosses && i == LossFrame(nextLoss)) {
                // One loss at a time: the previous one has been dealt with.
                WaitForRenderer([&] { return m_lossesHandled.load() >= nextLoss - 1; });
                m_lossesAsked = nextLoss;
                m_loss.Arm();
            }
            // A decoder runs ahead of the window only by the few pictures
            // its queue holds: here at most twice the presenting rate, so
            // about half of the frames are painted and half dropped.
            WaitForRenderer([&] { return m_decodedCount.load() <= 2 * m_presents.load() + 4; });
            ComPtr<IImageFrame> image;
            const int32_t qr = m_processer->ConvertToImageFrame(m_decoded[i % kColourCount].Get(), image.GetAddressOf());
            if (qr == ERR_DEVICE_LOST) {
                ++m_refused;  // between the loss and the reset
            } else if (qr < 0 || !image) {
                ADD_FAILURE() << "frame " << i << ": ConvertToImageFrame " << qr;
                m_stop = true;
                break;
            } else {
                auto source = ComPtr<OrvaTest::CountingFrameSource>::Attach(
                    OrvaTest::CountingFrameSource::Create(image.Get(), &m_tallies));
                EXPECT_EQ(m_presenter->SetInputFrame(source.Get(), INVALIDATE_REPAINT), 0);
                ++m_handed;
            }
            ++m_decodedCount;
            m_watchdog.Progress();
        }
        m_decoderDone = true;
    }

    template <class Condition>
    void WaitForRenderer(Condition condition) {
        std::unique_lock<std::mutex> lock(m_paceLock);
        while (!condition() && !m_stop.load()) m_rendered.wait_for(lock, std::chrono::milliseconds(50));
    }

    void TellDecoder() {
        { std::lock_guard<std::mutex> lock(m_paceLock); }
        m_rendered.notify_all();
    }

    // One presentation on the window's thread; the result of EndPresent.
    int32_t PresentOnce() {
        ComPtr<ICanvas> canvas;
        int32_t qr = m_chain->BeginPresent(canvas.GetAddressOf());
        if (qr != 0 || !canvas) {
            ADD_FAILURE() << "BeginPresent " << qr;
            return qr < 0 ? qr : ERR_FAILED;
        }
        qr = m_layer->Paint(canvas.Get());
        if (qr != 0) ADD_FAILURE() << "Paint " << qr;
        qr = m_chain->EndPresent(canvas.Get());
        ++m_presents;
        TellDecoder();
        return qr;
    }

    // What a host does when presenting reports a lost device.
    void LoseAndReset() {
        const auto started = std::chrono::steady_clock::now();
        IVideoDeviceEventCallback* dependants[] = {m_chain.Get(), m_processer.Get(), m_layer.Get()};
        for (IVideoDeviceEventCallback* dependant : dependants) dependant->OnDeviceLost();
        // Frames still made on the device before the current one were
        // dropped with this loss at the latest: that device must be gone.
        if (m_generations.size() >= 2) ExpectReleased(m_generations.size() - 2);
        ASSERT_EQ(m_device->ResetDevice(), 0);
        ASSERT_NO_FATAL_FAILURE(KeepCurrentDevice());
        for (IVideoDeviceEventCallback* dependant : dependants) dependant->OnDeviceReset();
        m_resetSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    void KeepCurrentDevice() {
        ComPtr<ID3D11Device> d3d;
        ASSERT_EQ(m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(d3d.GetAddressOf())), 0);
        ASSERT_TRUE(d3d);
        m_generations.push_back(std::move(d3d));
    }

    // Drops the test's reference to the device of `generation`, which must
    // be the last one: every texture, view, program, buffer and swap chain
    // made on a device holds it.
    void ExpectReleased(size_t generation) {
        if (!m_generations[generation]) return;
        const ULONG left = m_generations[generation].Detach()->Release();
        EXPECT_EQ(left, 0u) << "references left on the device of generation " << generation;
    }

    std::string Describe() const {
        char text[200];
        std::snprintf(text, sizeof(text), "decoded %d of %d (%d handed over), %d presents, losses asked %d, handled %d",
                      m_decodedCount.load(), kFrames, m_handed.load(), m_presents.load(), m_lossesAsked.load(),
                      m_lossesHandled.load());
        return text;
    }

    OrvaTest::HostLogging m_logging;
    OrvaPlayer::Host::HostWindow m_window{320, 180};
    ComPtr<IVideoDevice> m_device;
    std::vector<ComPtr<ID3D11Device>> m_generations;  // the Direct3D device after creation and each reset
    ComPtr<ICanvasChain> m_chain;
    OrvaTest::PresenterHost m_host;
    ComPtr<OrvaPlayer::Host::CountingInvalidateSink>& m_sink = m_host.sink;
    ComPtr<OrvaPlayer::Host::PresentationContext>& m_context = m_host.context;
    ComPtr<IImagePresenter>& m_presenter = m_host.presenter;
    ComPtr<IPresentLayer>& m_layer = m_host.layer;
    ComPtr<IImageAdjustColor> m_adjust;
    ComPtr<IVideoFrameProcesser> m_processer;
    std::vector<ComPtr<HostVideoFrame>> m_decoded;
    OrvaTest::PresentLoss m_loss;
    OrvaTest::SourceTallies m_tallies;

    std::atomic<int> m_decodedCount{0}, m_handed{0}, m_refused{0}, m_presents{0};
    std::atomic<int> m_lossesAsked{0}, m_lossesHandled{0};
    std::atomic<bool> m_decoderDone{false}, m_stop{false};
    double m_resetSeconds = 0;  // the window's thread's time in LoseAndReset
    std::mutex m_paceLock;
    std::condition_variable m_rendered;
    OrvaTest::Watchdog m_watchdog{std::chrono::seconds(60), [this] { return Describe(); }};
};

TEST_F(LoadAndLoss, TenThousandFramesWithAHundredDeviceLosses) {
    const auto started = std::chrono::steady_clock::now();
    OrvaTest::StartLine start(2);
    std::thread decoder([&] {
        start.Arrive();
        Decode();
    });
    start.Arrive();
    for (;;) {
        m_window.PumpMessages();
        // Read before presenting: once the decoder is done, this present
        // comes after its last hand-over.
        const bool finished = m_decoderDone.load() && m_lossesHandled.load() == m_lossesAsked.load();
        const int32_t qr = PresentOnce();
        if (qr == ERR_DEVICE_REMOVED) {
            LoseAndReset();
            if (HasFatalFailure()) break;
            ++m_lossesHandled;
            TellDecoder();
            m_watchdog.Progress();
            continue;
        }
        if (qr != 0) {
            ADD_FAILURE() << "EndPresent " << qr << " after " << Describe();
            break;
        }
        if (finished || m_stop.load()) break;
    }
    m_stop = true;
    decoder.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(HasFailure()) << Describe();

    EXPECT_EQ(m_lossesAsked.load(), kLosses);
    EXPECT_EQ(m_lossesHandled.load(), kLosses);
    EXPECT_EQ(m_loss.Injected(), kLosses);
    EXPECT_EQ(m_decodedCount.load(), kFrames);
    EXPECT_EQ(m_handed.load() + m_refused.load(), kFrames);
    EXPECT_EQ(m_sink->Count(), uint32_t(m_handed.load()));

    // Still showing pictures after all that: one more frame, captured.
    ComPtr<IImageFrame> last;
    ASSERT_EQ(m_processer->ConvertToImageFrame(m_decoded[1].Get(), last.GetAddressOf()), 0);
    auto lastSource = ComPtr<OrvaPlayer::Host::ImageFrameSource>::Attach(OrvaPlayer::Host::ImageFrameSource::Create(last.Get()));
    ASSERT_EQ(m_presenter->SetInputFrame(lastSource.Get(), INVALIDATE_REPAINT), 0);
    ComPtr<ICanvas> canvas;
    ASSERT_EQ(m_chain->BeginPresent(canvas.GetAddressOf()), 0);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
    ComPtr<OrvaPlayer::Common::IMemoryBuffer> image;
    EXPECT_EQ(m_chain->GetCurrentImage(canvas.Get(), image.GetAddressOf()), 0);
    EXPECT_EQ(m_chain->EndPresent(canvas.Get()), 0);
    ASSERT_TRUE(image);
    const OrvaTest::Capture shot = OrvaTest::Decode(image.Get());
    ASSERT_GT(shot.width, 0);
    // A solid colour through BT.601 limited-range codes and back.
    const uint32_t centre = shot.At(shot.width / 2, shot.height / 2);
    EXPECT_TRUE(Near(centre, kColours[1], 3)) << std::hex << centre;

    // Every object of the run released: each source handed over was painted
    // once or dropped, replaced before a paint ("Drop frame.") or let go with
    // a device loss (at most one per loss), and every device is gone.
    canvas = nullptr;
    last = nullptr;
    lastSource = nullptr;
    m_layer = nullptr;
    m_presenter = nullptr;
    m_adjust = nullptr;
    m_processer = nullptr;
    m_chain = nullptr;
    m_context = nullptr;
    m_device = nullptr;
    const uint32_t painted = m_tallies.painted.load(), unpainted = m_tallies.neverActivated.load();
    std::vector<std::wstring> texts = m_logging.Logger().Texts();
    const uint32_t dropped = uint32_t(std::count(texts.begin(), texts.end(), std::wstring(L"Drop frame.")));
    EXPECT_EQ(m_tallies.activatedAgain.load(), 0u);
    EXPECT_EQ(painted + unpainted, uint32_t(m_handed.load()));
    EXPECT_LE(dropped, unpainted);
    EXPECT_LE(unpainted - dropped, uint32_t(kLosses));
    EXPECT_GT(painted, 0u);
    for (size_t generation = 0; generation < m_generations.size(); ++generation) ExpectReleased(generation);
    EXPECT_EQ(m_generations.size(), size_t(kLosses) + 1);

    std::printf("%d frames in %.1f s (%.0f frames/s, %.1f s of it in the resets): %u painted, %u dropped by the presenter, %u let go at a loss, "
                "%d refused between a loss and its reset; %d presents, %d device losses\n",
                kFrames, seconds, kFrames / seconds, m_resetSeconds, painted, dropped, unpainted - dropped, m_refused.load(),
                m_presents.load(), m_lossesHandled.load());
}

}  // namespace
