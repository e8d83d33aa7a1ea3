// Settings slots, repaint requests, GetDisplayRect and GetService; violated
// preconditions; injected platform failures.
#include <gtest/gtest.h>

#include <vector>

#include "OrvaResultCodes.h"
#include "frame/LoggerHolder.h"
#include "image/DX11ImageFrame.h"
#include "present/DX11Presenter.h"
#include "tests/present/PresenterFixture.h"
#include "tests/support/ComSlots.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using namespace PresenterTest;

namespace {

// These tests drive a presenter through two interfaces: settings go in through m_presenter, while
// painting and device loss go through m_layer. The fixture's m_sink counts repaint requests and
// supplies their result, so a setter's return value shows whether it reached the sink. Later tests
// end the process on purpose, or swap a Direct3D device method for a failing one while a paint
// runs, then check return code, log and canvas pixels.
class PresenterSettings : public PresenterFixture {};

// The sink answers 9, a value the setters would not produce themselves, so getting 9 back proves
// that the sink's result is passed through unchanged.
TEST_F(PresenterSettings, SettersAskForARepaintAndReturnItsResult) {
    m_sink->SetResult(9);
    EXPECT_EQ(m_presenter->SetDisplayMode(DISPLAY_MODE_FILL), 9);
    EXPECT_EQ(m_presenter->SetRotation(ROTATION_270), 9);
    EXPECT_EQ(m_presenter->SetMirror(3), 9);
    EXPECT_EQ(m_presenter->SetFlip(0), 9);
    EXPECT_EQ(m_presenter->Invalidate(), 9);
    // Five calls gave five requests, so no setter asks twice.
    EXPECT_EQ(m_sink->Count(), 5u);
    EXPECT_EQ(m_sink->LastFlags(), INVALIDATE_REPAINT);
    // SetInputFrame differs from the setters: its second argument reaches the sink as the flags,
    // and the sink's 9 is dropped in favour of 0.
    EXPECT_EQ(m_presenter->SetInputFrame(Source(nullptr).Get(), 2), 0);  // always 0
    EXPECT_EQ(m_sink->LastFlags(), 2u);

    m_sink->ResetCount();
    // SetAlphaBlend returns the stored switch reduced to 0 or 1, so 5 comes back as 1. It leaves
    // the sink alone, and a caller who wants the change on screen has to ask for a repaint
    // separately.
    EXPECT_EQ(m_presenter->SetAlphaBlend(5), 1);
    EXPECT_EQ(m_presenter->SetAlphaBlend(0), 0);
    EXPECT_EQ(m_sink->Count(), 0u);
}

// A refused value must leave no trace: no repaint request and no change to the setting. The mode
// is therefore first set to one whose result is easy to recognise.
TEST_F(PresenterSettings, UnknownModesAndRotationsAreRefused) {
    Hand(PatternFrame(160, 90).Get());
    ASSERT_EQ(m_presenter->SetDisplayMode(DISPLAY_MODE_ORIGINAL), 0);
    m_sink->ResetCount();
    for (uint32_t mode : {0u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(m_presenter->SetDisplayMode(mode), ERR_INVALID_ARGUMENT);
    // Rotations are passed as the ROTATION_ constants and not in degrees, which is why 90 is
    // refused although ROTATION_90 is accepted elsewhere.
    for (uint32_t rotation : {4u, 90u}) EXPECT_EQ(m_presenter->SetRotation(rotation), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(m_sink->Count(), 0u);
    EXPECT_TRUE(m_logging.Logger().Contains(L"Invalid display mode: 7"));
    EXPECT_TRUE(m_logging.Logger().Contains(L"Invalid rotation: 4"));
    // The earlier settings stay.
    RECT rect = {};
    // In the original mode the picture keeps its 160 x 90 size and is centred: left is (320 - 160)
    // / 2 = 80 and top is (240 - 90) / 2 = 75.
    EXPECT_EQ(m_presenter->GetDisplayRect(320, 240, &rect), 1);
    EXPECT_EQ(rect.left, 80);
    EXPECT_EQ(rect.top, 75);
    ComPtr<DX11Canvas> canvas = MakeCanvas(320, 180);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    // On this canvas the upright picture starts at (80, 45), so (100, 50) lies just inside its top
    // left corner. Turned by 90 degrees it would be 90 wide and start at x = 115, leaving this
    // pixel outside.
    EXPECT_TRUE(Near(Read(canvas.Get()).Pixel32(100, 50), kTopLeft));  // upright, native size
}

TEST_F(PresenterSettings, StageSwitchesAskForARepaintExceptSuperResolution) {
    // The second rectangle has left equal to right, so its width is zero although its height is
    // 15.
    const RECT area = {0, 0, 10, 10}, empty = {5, 5, 5, 20};
    m_sink->SetResult(7);
    EXPECT_EQ(m_presenter->SetAutoEnhance(1, 1, nullptr), 7);
    EXPECT_EQ(m_presenter->AddMosaicArea(&area), 7);
    EXPECT_EQ(m_presenter->AddMosaicArea(&empty), 7);  // ignored, still a repaint
    EXPECT_EQ(m_presenter->ClearMosaicAreas(), 7);
    EXPECT_EQ(m_sink->Count(), 4u);
    // A null area is rejected before the sink is asked: the error code comes back instead of 7,
    // and the count checked below is still 4.
    EXPECT_EQ(m_presenter->AddMosaicArea(nullptr), ERR_INVALID_ARGUMENT);
    // Super-resolution needs a painted output frame to be set up for.
    EXPECT_EQ(m_presenter->EnableSuperResolution(1), 0);
    // Switching off succeeds even though switching on has just failed, so a caller can turn it off
    // without knowing the current state.
    EXPECT_EQ(m_presenter->EnableSuperResolution(0), 1);
    EXPECT_EQ(m_sink->Count(), 4u);
    Hand(PatternFrame(64, 64).Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(64, 64);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);
    EXPECT_EQ(m_presenter->EnableSuperResolution(1), 1);
    // Enabling twice is allowed and reports success again.
    EXPECT_EQ(m_presenter->EnableSuperResolution(1), 1);
    EXPECT_EQ(m_presenter->EnableSuperResolution(0), 1);
}

TEST_F(PresenterSettings, GetDisplayRectUsesTheFramesOwnRotationAndTheModeSetting) {
    RECT rect = {1, 2, 3, 4};
    // Without an input frame there is nothing to measure. The call returns 0 and must leave the
    // caller's rectangle as it was, hence the recognisable values 1 to 4.
    EXPECT_EQ(m_presenter->GetDisplayRect(1920, 1080, &rect), 0);
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.bottom, 4);

    ComPtr<IImageFrame> frame = PatternFrame(720, 576);
    // The ratio attributes describe the shape of the whole picture, not of one pixel: 720 x 576 at
    // 16:9 becomes 576 * 16 / 9 = 1024 wide. The frame's own quarter turn then makes it 576 x
    // 1024.
    frame->GetAttributes()->SetUINT32(ATTR_ASPECT_NUMERATOR, 16);
    frame->GetAttributes()->SetUINT32(ATTR_ASPECT_DENOMINATOR, 9);
    frame->GetAttributes()->SetUINT32(ATTR_ROTATION, ROTATION_90);
    Hand(frame.Get());
    // Adding this setting to the frame's rotation would give a half turn and a 1024 x 576 picture,
    // which fills the 1920 x 1080 canvas from left = 0. The expected left of 656 rules that out.
    ASSERT_EQ(m_presenter->SetRotation(ROTATION_90), 0);  // not combined here
    EXPECT_EQ(m_presenter->GetDisplayRect(1920, 1080, &rect), 1);  // 576 x 1024 fitted
    // The height limits the fit: 1080 / 1024 scales the width of 576 to 607.5. Centring gives
    // (1920 - 607.5) / 2 = 656.25, and fractions are cut off, so the edges are 656 and 1263.
    EXPECT_EQ(rect.left, 656);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 1263);
    EXPECT_EQ(rect.bottom, 1080);

    ASSERT_EQ(m_presenter->SetDisplayMode(DISPLAY_MODE_STRETCH), 0);
    EXPECT_EQ(m_presenter->GetDisplayRect(640, 480, &rect), 1);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);

    // A canvas without area (a minimised window) gets its empty rectangle.
    ASSERT_EQ(m_presenter->SetDisplayMode(DISPLAY_MODE_FIT), 0);
    rect = RECT{1, 2, 3, 4};
    // The call still counts as a success. A width of 0 scales the height to 0 too, and centring
    // that in 480 puts both top and bottom at 240.
    EXPECT_EQ(m_presenter->GetDisplayRect(0, 480, &rect), 1);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 240);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 240);
    // Impossible sizes and a missing out-pointer get no rectangle.
    rect = RECT{1, 2, 3, 4};
    // A negative size is an error, unlike a zero one: it is logged, 0 is returned and the
    // rectangle keeps its old values.
    EXPECT_EQ(m_presenter->GetDisplayRect(-640, 480, &rect), 0);
    EXPECT_EQ(rect.left, 1);
    EXPECT_TRUE(m_logging.Logger().Contains(L"Invalid canvas size: -640 x 480"));
    EXPECT_EQ(m_presenter->GetDisplayRect(640, 480, nullptr), 0);
}

// With a zero denominator the ratio must be dropped before it is divided by, and the frame's pixel
// size used instead. Were 16:9 applied, the picture would be only 405 high on this canvas and
// bottom would not reach 576.
TEST_F(PresenterSettings, GetDisplayRectTreatsAZeroDenominatorAsNoAspectRatio) {
    ComPtr<IImageFrame> frame = PatternFrame(720, 576);
    frame->GetAttributes()->SetUINT32(ATTR_ASPECT_NUMERATOR, 16);
    frame->GetAttributes()->SetUINT32(ATTR_ASPECT_DENOMINATOR, 0);
    Hand(frame.Get());
    RECT rect = {};
    EXPECT_EQ(m_presenter->GetDisplayRect(720, 576, &rect), 1);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 720);
    EXPECT_EQ(rect.bottom, 576);
}

TEST_F(PresenterSettings, GetServiceFallsBackToTheHostServices) {
    const GUID kHostService = {0x7E1A0C55, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    ComPtr<ID3D11Device> device;
    EXPECT_EQ(m_presenter->GetService(VIDEO_DEVICE_SERVICE, IID_ID3D11Device, reinterpret_cast<void**>(device.GetAddressOf())), 0);
    EXPECT_EQ(device.Get(), Device());
    // The presenter answers for the video device itself, so the host is not asked.
    EXPECT_EQ(m_services->CallCount(), 0u);

    // A second HostServices object serves merely as some COM object to hand out; its own services
    // are not used.
    ComPtr<OrvaPlayer::Host::HostServices> answer =
        ComPtr<OrvaPlayer::Host::HostServices>::Attach(OrvaPlayer::Host::HostServices::Create());
    m_services->Register(kHostService, IID_IUnknown, answer.Get());
    ComPtr<IUnknown> object;
    EXPECT_EQ(m_presenter->GetService(kHostService, IID_IUnknown, reinterpret_cast<void**>(object.GetAddressOf())), 0);
    EXPECT_EQ(object.Get(), static_cast<IUnknown*>(answer.Get()));
    object = nullptr;
    // The service is registered for IID_IUnknown only. Asking for another interface shows that the
    // host's error code is returned as it is, and the count of 2 below shows that both requests
    // for this service reached the host.
    EXPECT_EQ(m_presenter->GetService(kHostService, IID_IVideoDevice, reinterpret_cast<void**>(object.GetAddressOf())),
              ERR_NO_INTERFACE);  // the host's answer
    EXPECT_EQ(m_services->CallCount(), 2u);
}

TEST_F(PresenterSettings, QueryInterfaceAnswersBothInterfacesOnOneCount) {
    ComPtr<IUnknown> unknown;
    ComPtr<IPresentLayer> layer;
    EXPECT_EQ(m_layer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.GetAddressOf())), S_OK);
    // COM identifies an object by its IUnknown pointer, so a query through the layer must give the
    // same address as the presenter side. The layer interface itself sits at a different address,
    // as checked below.
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(m_presenter.Get()));
    EXPECT_EQ(m_presenter->QueryInterface(IID_IPresentLayer, reinterpret_cast<void**>(layer.GetAddressOf())), S_OK);
    EXPECT_EQ(layer.Get(), m_layer.Get());
    EXPECT_NE(static_cast<void*>(layer.Get()), static_cast<void*>(m_presenter.Get()));
    // Starting from a non-null value proves that a failed query writes null to the out-pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_presenter->QueryInterface(IID_IVideoDeviceEventCallback, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(m_presenter->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Four references: ours twice, the two queried above.
    EXPECT_EQ(m_presenter->AddRef(), 5u);
    EXPECT_EQ(m_layer->Release(), 4u);
}

// The host may paint from inside a repaint request: no slot holds the
// presenter's lock while it asks.
TEST_F(PresenterSettings, RepaintRequestsComeOutsideTheLock) {
    ComPtr<DX11Canvas> canvas = MakeCanvas(32, 32);
    int paints = 0;
    // The action runs inside each request and calls back into the presenter, both to paint and to
    // read the display rectangle. A new slot that asks for a repaint should be added to the calls
    // below and to the expected number.
    m_sink->SetAction([&] {
        EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
        RECT rect;
        m_presenter->GetDisplayRect(32, 32, &rect);
        ++paints;
    });
    ComPtr<TestEffect> effect = ComPtr<TestEffect>::Attach(TestEffect::Create("e", nullptr));
    Hand(PatternFrame(32, 32).Get());
    m_presenter->SetDisplayMode(DISPLAY_MODE_STRETCH);
    m_presenter->SetRotation(ROTATION_180);
    m_presenter->SetMirror(1);
    m_presenter->SetFlip(1);
    m_presenter->Invalidate();
    m_presenter->AddImageEffect(1, effect.Get());
    m_presenter->RemoveImageEffect(effect.Get());
    m_presenter->ClearInputFrame();
    // The action refers to local variables of this test while the sink belongs to the fixture, so
    // it is removed before those variables go away.
    m_sink->SetAction(nullptr);
    // Hand counts as one request and the eight direct calls after it as one each. The last paint,
    // after ClearInputFrame, has no picture but still returns 0.
    EXPECT_EQ(paints, 9);
}

// --- Violated preconditions ------------------------------------------------------

class NotOurCanvas final : public OrvaPlayer::Common::HostUnknown<ICanvas, IID_ICanvas> {
public:
    SIZE* ORVA_CALL GetSize(SIZE* result) override {
        *result = SIZE{32, 32};
        return result;
    }
    void ORVA_CALL Clear(const RECT* rect, uint32_t colour) override {}
    uint32_t ORVA_CALL GetTag() override { return 0; }
};

using PresenterPreconditions = PresenterFixture;

// EXPECT_EXIT runs its statement in a child process and matches the pattern against what that
// process writes to stderr. The function name in each pattern makes sure that the expected check
// ended the process and not some other one.
TEST_F(PresenterPreconditions, ViolationsAreFatal) {
    Hand(PatternFrame(32, 32).Get());
    ComPtr<NotOurCanvas> foreign = ComPtr<NotOurCanvas>::Attach(new NotOurCanvas());
    EXPECT_EXIT(m_layer->Paint(foreign.Get()), ::testing::ExitedWithCode(3),
                "OnFatalError: DX11Presenter\\(.*DX11Presenter::Paint");

    // CreateInstance demands an out-pointer that is set and still holds null. An occupied one is
    // fatal, because overwriting it would lose a reference.
    IImagePresenter* taken = m_presenter.Get();
    EXPECT_EXIT(DX11Presenter::CreateInstance(LoggerHolder(), m_context.Get(), &taken), ::testing::ExitedWithCode(3),
                "OnFatalError: DX11Presenter\\(.*DX11Presenter::CreateInstance");
    EXPECT_EXIT(DX11Presenter::CreateInstance(LoggerHolder(), m_context.Get(), nullptr), ::testing::ExitedWithCode(3),
                "DX11Presenter::CreateInstance");

    // An input frame without a texture.
    ComPtr<IImageFrame> empty;
    // The frame can be created and handed in without a texture; the check comes only when Paint
    // needs to read from it.
    ASSERT_EQ(DX11ImageFrame::CreateInstance(nullptr, Device(), 32, 32, empty.GetAddressOf()), 0);
    Hand(empty.Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(32, 32);
    EXPECT_EXIT(m_layer->Paint(canvas.Get()), ::testing::ExitedWithCode(3),
                "OnFatalError: DX11Presenter\\(.*DX11Presenter::Paint");
}

TEST_F(PresenterPreconditions, ConstructionNeedsEveryHostObjectAndAD3D11Device) {
    auto create = [](OrvaPlayer::Host::PresentationContext* context) {
        ComPtr<IImagePresenter> presenter;
        DX11Presenter::CreateInstance(LoggerHolder(), context, presenter.GetAddressOf());
    };
    // The context accepts null members, so the missing object is noticed by the presenter's
    // constructor and not here.
    auto context = [](IInvalidateSink* sink, IHostServices* services, IVideoDevice* device) {
        return ComPtr<OrvaPlayer::Host::PresentationContext>::Attach(
            OrvaPlayer::Host::PresentationContext::Create(sink, services, device));
    };
    const char* kConstructor = "OnFatalError: DX11Presenter\\(.*DX11Presenter::DX11Presenter";
    EXPECT_EXIT(create(context(nullptr, m_services.Get(), m_video.Get()).Get()), ::testing::ExitedWithCode(3), kConstructor);
    EXPECT_EXIT(create(context(m_sink.Get(), nullptr, m_video.Get()).Get()), ::testing::ExitedWithCode(3), kConstructor);
    EXPECT_EXIT(create(context(m_sink.Get(), m_services.Get(), nullptr).Get()), ::testing::ExitedWithCode(3), kConstructor);
    EXPECT_EXIT(create(nullptr), ::testing::ExitedWithCode(3), kConstructor);
    // The device is changed inside the statement, so the change happens in the child process and
    // the fixture's device stays usable for the checks that follow.
    EXPECT_EXIT(
        {
            m_video->SetDeviceType(3);
            create(m_context.Get());
        },
        ::testing::ExitedWithCode(3), kConstructor);
    EXPECT_EXIT(
        {
            m_video->SetWithoutDevice(true);
            create(m_context.Get());
        },
        ::testing::ExitedWithCode(3), kConstructor);
    // A reset fetches the device again, so a device that has vanished since construction is fatal
    // here too. The pattern names OnDeviceReset instead of the constructor.
    EXPECT_EXIT(
        {
            m_layer->OnDeviceLost();
            m_video->SetWithoutDevice(true);
            m_layer->OnDeviceReset();
        },
        ::testing::ExitedWithCode(3), "OnFatalError: DX11Presenter\\(.*DX11Presenter::OnDeviceReset");
}

// --- Injected platform failures ------------------------------------------------------

HRESULT STDMETHODCALLTYPE NoTexture(ID3D11Device*, const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*,
                                    ID3D11Texture2D** texture) {
    if (texture) *texture = nullptr;
    return E_OUTOFMEMORY;
}
HRESULT STDMETHODCALLTYPE NoBuffer(ID3D11Device*, const D3D11_BUFFER_DESC*, const D3D11_SUBRESOURCE_DATA*,
                                   ID3D11Buffer** buffer) {
    if (buffer) *buffer = nullptr;
    return E_OUTOFMEMORY;
}
HRESULT STDMETHODCALLTYPE NoShaderView(ID3D11Device*, ID3D11Resource*, const D3D11_SHADER_RESOURCE_VIEW_DESC*,
                                       ID3D11ShaderResourceView** view) {
    if (view) *view = nullptr;
    return E_INVALIDARG;
}
HRESULT STDMETHODCALLTYPE NoTargetView(ID3D11Device*, ID3D11Resource*, const D3D11_RENDER_TARGET_VIEW_DESC*,
                                       ID3D11RenderTargetView** view) {
    if (view) *view = nullptr;
    return E_INVALIDARG;
}
HRESULT STDMETHODCALLTYPE NoPixelShader(ID3D11Device*, const void*, SIZE_T, ID3D11ClassLinkage*,
                                        ID3D11PixelShader** shader) {
    if (shader) *shader = nullptr;
    return E_FAIL;
}
HRESULT STDMETHODCALLTYPE NoBlendState(ID3D11Device*, const D3D11_BLEND_DESC*, ID3D11BlendState** state) {
    if (state) *state = nullptr;
    return E_FAIL;
}

using PresenterFaults = PresenterFixture;

TEST_F(PresenterFaults, OutputFrameThatCannotBeMadeEndsThePaint) {
    Hand(PatternFrame(32, 32).Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(32, 32);
    {
        // The patch lasts until the end of this block. It must be gone before Read, which creates
        // a texture of its own.
        OrvaTest::VtablePatch patch(Device(), OrvaTest::Slots::Device::kCreateTexture2D, reinterpret_cast<void*>(&NoTexture));
        EXPECT_EQ(m_layer->Paint(canvas.Get()), ERR_STAGE_RESOURCES);
    }
    EXPECT_TRUE(m_logging.Logger().Contains(L"ID3D11Device::CreateTexture2D failed: hr = 0x8007000E"));
    EXPECT_TRUE(m_logging.Logger().Contains(L"PrepareTargetFrame failed: qr = -19594"));
    // The failed paint has not touched the canvas, which still shows its clear colour.
    EXPECT_EQ(Read(canvas.Get()).Pixel32(16, 16), kCanvasClear);
    EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);  // recovers once the platform does
    EXPECT_TRUE(Near(Read(canvas.Get()).Pixel32(4, 4), kTopLeft));
}

// Only an enabled filter effect needs the second frame; when it cannot be
// made the paint ends before any effect runs or anything reaches the canvas.
TEST_F(PresenterFaults, EffectTargetFrameIsMadeOnlyForEnabledFiltersAndItsFailureEndsThePaint) {
    auto effect = [](const char* name) { return ComPtr<TestEffect>::Attach(TestEffect::Create(name, nullptr)); };
    // Three effects cover the cases: one that works in place, one that is switched off, and one
    // left at its defaults, which is the enabled filter. The last is added only in the second
    // half.
    ComPtr<TestEffect> inPlace = effect("in place"), off = effect("off"), filter = effect("filter");
    inPlace->type = IMAGE_EFFECT_TYPE_IN_PLACE;
    off->enabled = FALSE;
    ASSERT_EQ(m_presenter->AddImageEffect(-1, inPlace.Get()), 0);
    ASSERT_EQ(m_presenter->AddImageEffect(-1, off.Get()), 0);
    Hand(PatternFrame(32, 32).Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(32, 32);
    ASSERT_EQ(m_layer->Paint(canvas.Get()), 0);  // the output frame exists from here on

    // Readbacks need textures of their own: only the paints run patched.
    auto paintWithoutNewTextures = [&] {
        OrvaTest::VtablePatch patch(Device(), OrvaTest::Slots::Device::kCreateTexture2D, reinterpret_cast<void*>(&NoTexture));
        return m_layer->Paint(canvas.Get());
    };
    FillCanvas(canvas.Get(), kCanvasClear);
    // Success with texture creation blocked proves two things: the output frame of the first paint
    // is reused, and neither the in-place effect nor the disabled one asks for a second frame.
    EXPECT_EQ(paintWithoutNewTextures(), 0);
    EXPECT_TRUE(Near(Read(canvas.Get()).Pixel32(4, 4), kTopLeft));
    EXPECT_FALSE(m_logging.Logger().Contains(L"PrepareTargetFrame failed"));
    // One call from the unpatched paint and one from the patched paint. The number must still be 2
    // after the failing paint below, although this effect could have run without the second frame.
    EXPECT_EQ(inPlace->processed.size(), 2u);

    ASSERT_EQ(m_presenter->AddImageEffect(-1, filter.Get()), 0);
    FillCanvas(canvas.Get(), kCanvasClear);
    EXPECT_EQ(paintWithoutNewTextures(), ERR_STAGE_RESOURCES);
    EXPECT_TRUE(m_logging.Logger().Contains(L"ID3D11Device::CreateTexture2D failed: hr = 0x8007000E"));
    EXPECT_TRUE(m_logging.Logger().Contains(L"PrepareTargetFrame failed: qr = -19594"));
    EXPECT_EQ(inPlace->processed.size(), 2u);
    EXPECT_TRUE(filter->processed.empty());
    EXPECT_EQ(Read(canvas.Get()).Pixel32(16, 16), kCanvasClear);
}

// Each case blocks one creation method and compares the complete log of the paint, so an extra,
// missing or reordered message fails the test as well.
TEST_F(PresenterFaults, FailedViewsEndThePaintWithTheirCode) {
    struct Expected {
        const wchar_t* text;
        const wchar_t* function;
    };
    struct Case {
        size_t slot;
        void* fake;
        std::vector<Expected> messages;  // in order, all at level 1
        bool oneDrawToo;                 // also met by the paint that draws straight into the canvas
    };
    const wchar_t* kDrawFn = L"OrvaMediaAPI::Impl::DX11Presenter::Draw";
    const wchar_t* kPaintFn = L"OrvaMediaAPI::Impl::DX11Presenter::Paint";
    const Case cases[] = {
        {OrvaTest::Slots::Device::kCreateBuffer, reinterpret_cast<void*>(&NoBuffer),
         {{L"CreateBuffer failed: hr = 0x8007000E", kDrawFn}, {L"Draw failed: qr = -19542", kPaintFn}}, true},
        {OrvaTest::Slots::Device::kCreateShaderResourceView, reinterpret_cast<void*>(&NoShaderView),
         {{L"CreateShaderResourceView failed: hr = 0x80070057", kDrawFn}, {L"Draw failed: qr = -19542", kPaintFn}}, true},
        {OrvaTest::Slots::Device::kCreateRenderTargetView, reinterpret_cast<void*>(&NoTargetView),
         {{L"CreateRenderTargetView failed: hr = 0x80070057", kPaintFn}}, false},
    };
    // A 32 x 32 canvas takes the picture in one draw, a 48 x 48 one through
    // the output frame.
    for (int side : {32, 48})
    for (const Case& c : cases) {
        // The direct draw does not create a render target view in Paint, so that case would not
        // fail at this size. Five rounds remain: two at 32 and three at 48.
        if (side == 32 && !c.oneDrawToo) continue;
        SCOPED_TRACE(side);
        Hand(PatternFrame(32, 32).Get());
        ComPtr<DX11Canvas> canvas = MakeCanvas(side, side);
        // Cleared after the frame and canvas are set up, so that only messages from the paint are
        // compared.
        m_logging.Logger().ClearMessages();
        {
            OrvaTest::VtablePatch patch(Device(), c.slot, c.fake);
            EXPECT_EQ(m_layer->Paint(canvas.Get()), ERR_CREATE_RESOURCE) << "slot " << c.slot;
        }
        const auto messages = m_logging.Logger().Messages();
        // This has to be an ASSERT: the loop below uses the same index for both lists and would
        // run past the end of the shorter one.
        ASSERT_EQ(messages.size(), c.messages.size()) << "slot " << c.slot;
        for (size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].text, c.messages[i].text) << "slot " << c.slot;
            EXPECT_EQ(messages[i].function, c.messages[i].function) << "slot " << c.slot;
            EXPECT_EQ(messages[i].level, 1u) << "slot " << c.slot;
            EXPECT_EQ(messages[i].file, L"DX11Presenter") << "slot " << c.slot;
        }
        EXPECT_EQ(Read(canvas.Get()).Pixel32(16, 16), kCanvasClear) << "slot " << c.slot;
    }
}

TEST_F(PresenterFaults, DeviceResourcesThatCannotBeMade) {
    ComPtr<IImagePresenter> presenter;
    {
        OrvaTest::VtablePatch patch(Device(), OrvaTest::Slots::Device::kCreatePixelShader, reinterpret_cast<void*>(&NoPixelShader));
        // The new presenter gets the fixture's logger, since the messages of a failed construction
        // could not be read from an empty LoggerHolder.
        EXPECT_EQ(DX11Presenter::CreateInstance(LoggerHolder::FromAttributes(m_logging.Attributes()), m_context.Get(),
                                                presenter.GetAddressOf()),
                  ERR_CREATE_RESOURCE);
    }
    // A failed creation hands out no half-built object.
    EXPECT_EQ(presenter.Get(), nullptr);
    EXPECT_TRUE(m_logging.Logger().Contains(L"CreatePixelShader failed: hr = 0x80004005"));
    EXPECT_TRUE(m_logging.Logger().Contains(L"CreateDeviceResources failed: qr = -19542"));

    m_logging.Logger().ClearMessages();
    {
        OrvaTest::VtablePatch patch(Device(), OrvaTest::Slots::Device::kCreateBlendState, reinterpret_cast<void*>(&NoBlendState));
        m_layer->OnDeviceLost();
        // The same -19542 that stops construction is only logged during a reset, and the existing
        // presenter stays in use.
        m_layer->OnDeviceReset();  // goes on without a blend state
    }
    EXPECT_TRUE(m_logging.Logger().Contains(L"CreateBlendState failed: hr = 0x80004005"));
    EXPECT_TRUE(m_logging.Logger().Contains(L"CreateDeviceResources failed: qr = -19542"));
    // Blending is switched on so that the paint would want the missing blend state. It must still
    // succeed and draw the picture.
    ASSERT_EQ(m_presenter->SetAlphaBlend(1), 1);
    Hand(PatternFrame(32, 32).Get());
    ComPtr<DX11Canvas> canvas = MakeCanvas(32, 32);
    EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
    EXPECT_TRUE(Near(Read(canvas.Get()).Pixel32(4, 4), kTopLeft));
}

}  // namespace
