// A presenter on a real device, with the host objects around it, a test video
// device that can be reset, and helpers for frames, canvases and effects.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IImageFilterEffect.h"
#include "IImagePresenter.h"
#include "IPresentLayer.h"
#include "IVideoDevice.h"
#include "frame/ComPtr.h"
#include "common/HostUnknown.h"
#include "host/objects/CountingInvalidateSink.h"
#include "host/objects/HostServices.h"
#include "host/objects/ImageFrameSource.h"
#include "host/objects/PresentationContext.h"
#include "image/DX11Canvas.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/VtablePatch.h"

namespace PresenterTest {

using OrvaMediaAPI::Impl::ComPtr;

// The video device the presenter sees: a real Direct3D device behind the two
// slots the presenter uses. ResetDevice makes a new device.
class TestVideoDevice final
    : public OrvaPlayer::Common::HostUnknown<OrvaMediaAPI::IVideoDevice, OrvaMediaAPI::IID_IVideoDevice> {
public:
    static TestVideoDevice* Create() { return new TestVideoDevice(); }

    uint32_t ORVA_CALL GetDeviceType() override { return m_type; }
    uint32_t ORVA_CALL GetDecodingCaps() override { return 0; }
    int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) override;
    int32_t ORVA_CALL ResetDevice() override;
    int32_t ORVA_CALL GetAdapterDescription(BSTR* description) override { return OrvaMediaAPI::ERR_NOT_IMPLEMENTED; }
    uint32_t ORVA_CALL GetHdrCaps() override { return 0; }
    int32_t ORVA_CALL SetWindow(uint64_t window) override { return 0; }

    ID3D11Device* Device() const { return m_gpu->Device(); }
    ID3D11DeviceContext* Context() const { return m_gpu->Context(); }
    void SetDeviceType(uint32_t type) { m_type = type; }
    // While set, GetService answers nothing (a device that is gone).
    void SetWithoutDevice(bool without) { m_withoutDevice = without; }

private:
    TestVideoDevice() : m_gpu(std::make_unique<OrvaTest::D3DTestDevice>()) {}

    std::unique_ptr<OrvaTest::D3DTestDevice> m_gpu;
    uint32_t m_type = OrvaMediaAPI::VIDEO_DEVICE_TYPE_D3D11;
    bool m_withoutDevice = false;
};

// An effect double: answers as configured and records what the presenter
// asks of it into a shared journal ("name:Call").
class TestEffect final
    : public OrvaPlayer::Common::HostUnknown<OrvaMediaAPI::IImageFilterEffect, OrvaMediaAPI::IID_IImageFilterEffect> {
public:
    using ProcessAction = std::function<void(OrvaMediaAPI::IImageFrame* source, OrvaMediaAPI::IImageFrame* target)>;

    static TestEffect* Create(std::string name, std::vector<std::string>* journal) {
        return new TestEffect(std::move(name), journal);
    }

    void ORVA_CALL OnDeviceLost() override { Note("OnDeviceLost"); }
    void ORVA_CALL OnDeviceReset() override { Note("OnDeviceReset"); }
    uint32_t ORVA_CALL GetEffectType() override { return type; }
    BOOL ORVA_CALL IsEnabled() override { return enabled; }
    int32_t ORVA_CALL Initialize(OrvaMediaAPI::IVideoDevice* device) override;
    int32_t ORVA_CALL Process(OrvaMediaAPI::IImageFrame* source, OrvaMediaAPI::IImageFrame* target) override;

    uint32_t type = OrvaMediaAPI::IMAGE_EFFECT_TYPE_FILTER;
    BOOL enabled = TRUE;
    int32_t initializeResult = 0;
    int32_t processResult = 0;
    OrvaMediaAPI::IVideoDevice* initializedWith = nullptr;
    ProcessAction action;
    std::vector<std::pair<OrvaMediaAPI::IImageFrame*, OrvaMediaAPI::IImageFrame*>> processed;

private:
    TestEffect(std::string name, std::vector<std::string>* journal) : m_name(std::move(name)), m_journal(journal) {}
    void Note(const char* call) {
        if (m_journal) m_journal->push_back(m_name + ":" + call);
    }

    std::string m_name;
    std::vector<std::string>* m_journal;
};

// Colours of the pattern frame's quadrants, as B8G8R8A8 words.
inline constexpr uint32_t kTopLeft = 0xFFFF0000;      // red
inline constexpr uint32_t kTopRight = 0xFF00FF00;     // green
inline constexpr uint32_t kBottomLeft = 0xFF0000FF;   // blue
inline constexpr uint32_t kBottomRight = 0xFFFFFFFF;  // white
inline constexpr uint32_t kCanvasClear = 0xFF404040;  // what the canvas holds before a paint

// Channel-wise comparison of two B8G8R8A8 words.
bool Near(uint32_t a, uint32_t b, int tolerance = 2);
std::string Hex(uint32_t value);

// Counts the draws of every context while it is in place (they share one
// table).
class DrawCounter {
public:
    explicit DrawCounter(ID3D11DeviceContext* context);
    static int Draws() { return s_draws; }

private:
    static void STDMETHODCALLTYPE Counted(ID3D11DeviceContext* context, UINT vertices, UINT first);
    static inline int s_draws = 0;
    static inline void* s_original = nullptr;
    OrvaTest::VtablePatch m_patch;
};

// Pixels that differ between two readbacks of one size (all of them when
// the sizes differ).
size_t CountDifferent(const OrvaTest::Readback& a, const OrvaTest::Readback& b);

class PresenterFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ID3D11Device* Device() const { return m_video->Device(); }
    ID3D11DeviceContext* Context() const { return m_video->Context(); }

    // An off-screen canvas filled with kCanvasClear.
    ComPtr<OrvaMediaAPI::Impl::DX11Canvas> MakeCanvas(int width, int height, uint32_t tag = 0,
                                                      DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM);
    void FillCanvas(OrvaMediaAPI::Impl::DX11Canvas* canvas, uint32_t colour);
    OrvaTest::Readback Read(OrvaMediaAPI::Impl::DX11Canvas* canvas);
    OrvaTest::Readback ReadFrame(OrvaMediaAPI::IImageFrame* frame);

    // A frame of one colour, or of the four quadrant colours.
    ComPtr<OrvaMediaAPI::IImageFrame> SolidFrame(int width, int height, uint32_t colour);
    ComPtr<OrvaMediaAPI::IImageFrame> PatternFrame(int width, int height);
    // Random texels with every alpha, so any slip or blend shows.
    ComPtr<OrvaMediaAPI::IImageFrame> NoiseFrame(int width, int height);
    ComPtr<OrvaPlayer::Host::ImageFrameSource> Source(OrvaMediaAPI::IImageFrame* frame);
    // SetInputFrame with a new source for `frame`.
    ComPtr<OrvaPlayer::Host::ImageFrameSource> Hand(OrvaMediaAPI::IImageFrame* frame);
    // Hands `frame` over, paints it into a new canvas and reads that back;
    // `draws` receives the paint's draws.
    OrvaTest::Readback PaintCounted(OrvaMediaAPI::IImageFrame* frame, SIZE canvas, DXGI_FORMAT format, int* draws);
    // The same with an enabled host effect that changes nothing (in place)
    // at the end of the array, which makes the paint go through the output
    // frame; `idle` receives that effect, removed again.
    OrvaTest::Readback PaintThroughOutputFrame(OrvaMediaAPI::IImageFrame* frame, SIZE canvas, DXGI_FORMAT format,
                                               int* draws, ComPtr<TestEffect>* idle = nullptr);

    OrvaTest::HostLogging m_logging;
    ComPtr<TestVideoDevice> m_video;
    ComPtr<OrvaPlayer::Host::CountingInvalidateSink> m_sink;
    ComPtr<OrvaPlayer::Host::HostServices> m_services;
    ComPtr<OrvaPlayer::Host::PresentationContext> m_context;
    ComPtr<OrvaMediaAPI::IImagePresenter> m_presenter;
    ComPtr<OrvaMediaAPI::IPresentLayer> m_layer;
};

}  // namespace PresenterTest
