/*
 * Hosts a presenter directly on a D3D11 test device and gives tests the means to feed it and look
 * at its output. A frame made from pixels is handed over in a source, the layer paints it on an
 * offscreen canvas, and the canvas is read back for comparison. Direct uses of the immediate
 * context for clearing, uploading and reading are made under its multithread lock. Draw calls are
 * counted by patching that context, and a recording effect can be put into the presenter's array.
 */
#include "tests/present/PresenterFixture.h"

#include <cstdio>
#include <cstdlib>

#include "OrvaResultCodes.h"
#include "frame/LoggerHolder.h"
#include "frame/MultithreadLock.h"
#include "image/DX11ImageFrame.h"
#include "present/DX11Presenter.h"
#include "tests/support/ComSlots.h"

namespace PresenterTest {

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

// Answers one pair only, the video device service asked for as ID3D11Device. The out pointer is
// cleared first, so a refused request leaves null behind.
int32_t TestVideoDevice::GetService(REFGUID service, REFIID riid, void** object) {
    if (!object) return ERR_INVALID_ARGUMENT;
    *object = nullptr;
    if (m_withoutDevice || !IsEqualGUID(service, VIDEO_DEVICE_SERVICE) || !IsEqualGUID(riid, IID_ID3D11Device)) {
        return ERR_NO_DEVICE;
    }
    // The caller receives a reference of its own and has to release it, as COM requires.
    m_gpu->Device()->AddRef();
    *object = m_gpu->Device();
    return 0;
}

// Replaces the whole D3D device instead of reviving it. Textures, views and canvases made on the
// earlier device cannot be used with the new one, so a test has to make them again after a reset.
int32_t TestVideoDevice::ResetDevice() {
    m_gpu = std::make_unique<OrvaTest::D3DTestDevice>();
    return m_gpu->Valid() ? 0 : ERR_DEVICE_CREATE;
}

int32_t TestEffect::Initialize(IVideoDevice* device) {
    Note("Initialize");
    initializedWith = device;
    return initializeResult;
}

// The result is read after the action has run, so an action can still change what this same call
// returns.
int32_t TestEffect::Process(IImageFrame* source, IImageFrame* target) {
    Note("Process");
    processed.emplace_back(source, target);
    if (action) action(source, target);
    return processResult;
}

// The hook is a static function that is given no counter object, so the original entry and the
// count are static too. Only one counter may be alive at a time, and making a new one starts again
// from zero.
DrawCounter::DrawCounter(ID3D11DeviceContext* context)
    : m_patch(context, OrvaTest::Slots::Context::kDraw, reinterpret_cast<void*>(&Counted)) {
    s_original = m_patch.Original();
    s_draws = 0;
}

void STDMETHODCALLTYPE DrawCounter::Counted(ID3D11DeviceContext* context, UINT vertices, UINT first) {
    ++s_draws;
    // Passes the call on unchanged, so the picture is still drawn while being counted. Only Draw
    // is patched; indexed or instanced draws go through other slots and do not show up.
    reinterpret_cast<decltype(&Counted)>(s_original)(context, vertices, first);
}

size_t CountDifferent(const OrvaTest::Readback& a, const OrvaTest::Readback& b) {
    // One more than a's pixel count, which no comparison of equal sizes can reach: 2305 for 64 by
    // 36. It is also non-zero when a is empty.
    if (a.width != b.width || a.height != b.height) return size_t(a.width) * a.height + 1;
    size_t differ = 0;
    for (UINT y = 0; y < a.height; ++y) {
        for (UINT x = 0; x < a.width; ++x) differ += a.Pixel32(x, y) != b.Pixel32(x, y);
    }
    return differ;
}

// Compares the four bytes separately, alpha included. With a tolerance of 1, 0x0100 and 0x00FF are
// not near although the numbers differ by one, because their lowest bytes are 0 and 255.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        int ca = static_cast<int>((a >> shift) & 0xFF);
        int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", value);
    return text;
}

void PresenterFixture::SetUp() {
    ASSERT_NE(OrvaTest::RendererModule(), nullptr);
    m_video = ComPtr<TestVideoDevice>::Attach(TestVideoDevice::Create());
    ASSERT_NE(m_video->Device(), nullptr);
    m_sink = ComPtr<OrvaPlayer::Host::CountingInvalidateSink>::Attach(OrvaPlayer::Host::CountingInvalidateSink::Create());
    m_services = ComPtr<OrvaPlayer::Host::HostServices>::Attach(OrvaPlayer::Host::HostServices::Create());
    m_context = ComPtr<OrvaPlayer::Host::PresentationContext>::Attach(
        OrvaPlayer::Host::PresentationContext::Create(m_sink.Get(), m_services.Get(), m_video.Get()));
    ASSERT_EQ(DX11Presenter::CreateInstance(LoggerHolder::FromAttributes(m_logging.Attributes()), m_context.Get(),
                                            m_presenter.GetAddressOf()),
              0);
    ASSERT_TRUE(m_presenter);
    // The layer is a second interface of the presenter object and holds a reference to it.
    ASSERT_EQ(m_presenter->QueryInterface(IID_IPresentLayer, reinterpret_cast<void**>(m_layer.GetAddressOf())), S_OK);
}

// Both pointers have to go before the presenter can be released. Clearing them here does that
// while the context, services and device are still held by the fixture.
void PresenterFixture::TearDown() {
    m_layer = nullptr;
    m_presenter = nullptr;
}

ComPtr<DX11Canvas> PresenterFixture::MakeCanvas(int width, int height, uint32_t tag, DXGI_FORMAT format) {
    const CD3D11_TEXTURE2D_DESC desc(format, static_cast<UINT>(width), static_cast<UINT>(height), 1, 1,
                                     D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
    ComPtr<ID3D11Texture2D> target;
    EXPECT_HRESULT_SUCCEEDED(Device()->CreateTexture2D(&desc, nullptr, target.GetAddressOf()));
    ComPtr<ID3D11RenderTargetView> view;
    EXPECT_HRESULT_SUCCEEDED(Device()->CreateRenderTargetView(target.Get(), nullptr, view.GetAddressOf()));
    ComPtr<DX11Canvas> canvas;
    EXPECT_EQ(DX11Canvas::CreateInstance(LoggerHolder(), Device(), Context(), target.Get(), view.Get(),
                                         SIZE{width, height}, tag, canvas.GetAddressOf()),
              0);
    // The expectations above do not stop the function, so a failed creation gets here with a null
    // canvas and is returned as such.
    if (canvas) {
        canvas->SetFormat(format);
        FillCanvas(canvas.Get(), kCanvasClear);
    }
    return canvas;
}

void PresenterFixture::FillCanvas(DX11Canvas* canvas, uint32_t colour) {
    // The colour is 0xAARRGGBB while the clear wants red first: 0xFFFF0000 becomes 1, 0, 0, 1.
    const float rgba[4] = {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                           ((colour >> 24) & 0xFF) / 255.0f};
    MultithreadLock lock(Context());
    Context()->ClearRenderTargetView(canvas->View(), rgba);
}

OrvaTest::Readback PresenterFixture::Read(DX11Canvas* canvas) {
    MultithreadLock lock(Context());
    return OrvaTest::ReadTexture(Device(), Context(), canvas->Target());
}

OrvaTest::Readback PresenterFixture::ReadFrame(IImageFrame* frame) {
    ComPtr<ID3D11Texture2D> texture;
    frame->GetBuffer(IID_ID3D11Texture2D, reinterpret_cast<void**>(texture.GetAddressOf()));
    // The device is taken from the texture and not from the fixture, so a frame made before a
    // reset is read on the device it belongs to. Without a texture the result is an empty
    // readback.
    ComPtr<ID3D11Device> device;
    if (texture) texture->GetDevice(device.GetAddressOf());
    ComPtr<ID3D11DeviceContext> context;
    if (device) device->GetImmediateContext(context.GetAddressOf());
    if (!context) return OrvaTest::Readback();
    MultithreadLock lock(context.Get());
    return OrvaTest::ReadTexture(device.Get(), context.Get(), texture.Get());
}

ComPtr<IImageFrame> PresenterFixture::SolidFrame(int width, int height, uint32_t colour) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, colour);
    const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, static_cast<UINT>(width), static_cast<UINT>(height), 1, 1,
                                     D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    // On a little-endian machine 0xAARRGGBB lies in memory as blue, green, red, alpha, which is
    // the order of the texture format, so no conversion is needed.
    D3D11_SUBRESOURCE_DATA data = {pixels.data(), static_cast<UINT>(width * 4), 0};
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_HRESULT_SUCCEEDED(Device()->CreateTexture2D(&desc, &data, texture.GetAddressOf()));
    ComPtr<IImageFrame> frame;
    EXPECT_EQ(DX11ImageFrame::CreateInstance(texture.Get(), Device(), width, height, frame.GetAddressOf()), 0);
    return frame;
}

ComPtr<IImageFrame> PresenterFixture::PatternFrame(int width, int height) {
    ComPtr<IImageFrame> frame = SolidFrame(width, height, 0);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool right = x >= width / 2, bottom = y >= height / 2;
            pixels[static_cast<size_t>(y) * width + x] =
                bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft);
        }
    }
    ComPtr<ID3D11Texture2D> texture;
    frame->GetBuffer(IID_ID3D11Texture2D, reinterpret_cast<void**>(texture.GetAddressOf()));
    MultithreadLock lock(Context());
    // Overwrites the zeros the texture was made with. This works because the description leaves it
    // at default usage; an immutable or dynamic texture would not accept the call.
    Context()->UpdateSubresource(texture.Get(), 0, nullptr, pixels.data(), static_cast<UINT>(width * 4), 0);
    return frame;
}

ComPtr<OrvaPlayer::Host::ImageFrameSource> PresenterFixture::Source(IImageFrame* frame) {
    return ComPtr<OrvaPlayer::Host::ImageFrameSource>::Attach(OrvaPlayer::Host::ImageFrameSource::Create(frame));
}

ComPtr<OrvaPlayer::Host::ImageFrameSource> PresenterFixture::Hand(IImageFrame* frame) {
    ComPtr<OrvaPlayer::Host::ImageFrameSource> source = Source(frame);
    EXPECT_EQ(m_presenter->SetInputFrame(source.Get(), INVALIDATE_REPAINT), 0);
    return source;
}

ComPtr<IImageFrame> PresenterFixture::NoiseFrame(int width, int height) {
    ComPtr<IImageFrame> frame = SolidFrame(width, height, 0);
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
    // The seed is fixed, so equal sizes give equal noise in each call and run. The unsigned
    // arithmetic wraps modulo 2^32 by definition, and alpha is noise like the colours.
    uint32_t seed = 777;
    for (uint32_t& texel : texels) {
        seed = seed * 1664525u + 1013904223u;
        texel = seed;
    }
    ComPtr<ID3D11Texture2D> texture;
    frame->GetBuffer(IID_ID3D11Texture2D, reinterpret_cast<void**>(texture.GetAddressOf()));
    MultithreadLock lock(Context());
    Context()->UpdateSubresource(texture.Get(), 0, nullptr, texels.data(), static_cast<UINT>(width * 4), 0);
    return frame;
}

OrvaTest::Readback PresenterFixture::PaintCounted(IImageFrame* frame, SIZE size, DXGI_FORMAT format, int* draws) {
    ComPtr<DX11Canvas> canvas = MakeCanvas(size.cx, size.cy, 0, format);
    Hand(frame);
    {
        // Lives around the paint alone: the canvas is cleared and the frame handed over before it
        // exists, and the count is taken before the readback.
        DrawCounter counter(Context());
        EXPECT_EQ(m_layer->Paint(canvas.Get()), 0);
        *draws = DrawCounter::Draws();
    }
    return Read(canvas.Get());
}

OrvaTest::Readback PresenterFixture::PaintThroughOutputFrame(IImageFrame* frame, SIZE size, DXGI_FORMAT format,
                                                             int* draws, ComPtr<TestEffect>* idle) {
    ComPtr<TestEffect> effect = ComPtr<TestEffect>::Attach(TestEffect::Create("idle", nullptr));
    effect->type = IMAGE_EFFECT_TYPE_IN_PLACE;
    EXPECT_EQ(m_presenter->AddImageEffect(-1, effect.Get()), 0);
    OrvaTest::Readback pixels = PaintCounted(frame, size, format, draws);
    // Takes the effect out again, so the next paint finds the array as it was before this call.
    // The caller can still inspect the recorded calls through idle.
    m_presenter->RemoveImageEffect(effect.Get());
    if (idle) *idle = effect;
    return pixels;
}

}  // namespace PresenterTest
