// The image factory on the module's own video device: formats and binding,
// pictures from memory read back from the texture, device loss and reset,
// and the platform's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ICanvas.h"
#include "OrvaResultCodes.h"
#include "VideoDeviceFactory.h"
#include "device/DX11VideoDevice.h"
#include "image/DX11ImageFactory.h"
#include "host/objects/HostWindow.h"
#include "tests/support/GuardedMapping.h"
#include "tests/support/ForeignVideoDevice.h"
#include "tests/support/ComSlots.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/HostLogging.h"
#include "tests/support/TextureReadback.h"
#include "tests/support/VtablePatch.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;
using OrvaTest::GuardedBuffer;

namespace {

// Puts x in the second byte and y in the third, so a pixel in the wrong place tells where it came
// from: Pattern(2, 1) is 0x80010233. Positions stay distinct while both coordinates are below 256.
// The top bit and the low byte are fixed, so no pixel is ever zero.
uint32_t Pattern(int x, int y) { return 0x80000000u | (uint32_t(y) << 16) | (uint32_t(x) << 8) | 0x33u; }

// The picture Pattern() with `pitch` bytes a row, ending exactly at the
// buffer's end; bytes beyond a row's pixels are 0xEE.
std::unique_ptr<GuardedBuffer> PatternSource(int width, int height, int pitch, bool topDown) {
    auto buffer = std::make_unique<GuardedBuffer>(size_t(pitch) * height);
    std::memset(buffer->Data(), 0xEE, buffer->Size());
    for (int row = 0; row < height; ++row) {
        // A bottom-up source starts with the lowest row of the picture: with height 3, source row
        // 0 holds picture row 2.
        const int pictureRow = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const uint32_t value = Pattern(x, pictureRow);
            // Rows start at multiples of the pitch. With width 5 and pitch 64, row 1 starts at
            // byte 64, and bytes 20 to 63 of row 0 keep the filler, which would show up if padding
            // were taken for pixels.
            std::memcpy(buffer->Data() + size_t(row) * pitch + x * 4, &value, 4);
        }
    }
    return buffer;
}

// The result is empty if the frame does not hand out a texture, so callers assert on it where that
// matters.
ComPtr<ID3D11Texture2D> TextureOf(IImageFrame* frame) {
    ComPtr<ID3D11Texture2D> texture;
    frame->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf()));
    return texture;
}

// Slots counted from the start of each interface's table.

HRESULT g_textureFailure = S_OK;
// When false, every texture is refused. When true, only staging textures are, and the picture's
// own texture is still made.
bool g_failStagingOnly = false;
// The replacement functions are plain functions without state of their own, so they find the
// original through this pointer. It has to be set before a replacement passes a call on.
OrvaTest::VtablePatch* g_createTexturePatch = nullptr;
using CreateTexture2DFn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, const D3D11_TEXTURE2D_DESC*,
                                                      const D3D11_SUBRESOURCE_DATA*, ID3D11Texture2D**);

// Stands in for the device's CreateTexture2D and returns g_textureFailure without touching the
// out-pointer. Calls it does not refuse go to the original with the same arguments.
HRESULT STDMETHODCALLTYPE FailingCreateTexture2D(ID3D11Device* self, const D3D11_TEXTURE2D_DESC* desc,
                                                 const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) {
    if (!g_failStagingOnly || desc->Usage == D3D11_USAGE_STAGING) return g_textureFailure;
    return g_createTexturePatch->OriginalAs<CreateTexture2DFn>()(self, desc, data, texture);
}

// Counts the textures made while g_counting is set, by usage.
int g_createdByUsage[4] = {};
// Set only around the factory call, so textures made while reading a picture back are not counted.
bool g_counting = false;
HRESULT STDMETHODCALLTYPE CountingCreateTexture2D(ID3D11Device* self, const D3D11_TEXTURE2D_DESC* desc,
                                                  const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) {
    // D3D11_USAGE runs from 0 to 3, which makes it an index into the four counters; the check
    // keeps any other value out of the array.
    if (g_counting && desc->Usage < 4) ++g_createdByUsage[desc->Usage];
    return g_createTexturePatch->OriginalAs<CreateTexture2DFn>()(self, desc, data, texture);
}

// Refuses every mapping with the HRESULT 0x887A0005, which the factory's log message is later
// expected to quote.
HRESULT STDMETHODCALLTYPE FailingMap(ID3D11DeviceContext*, ID3D11Resource*, UINT, D3D11_MAP, UINT,
                                     D3D11_MAPPED_SUBRESOURCE*) {
    return DXGI_ERROR_DEVICE_REMOVED;
}

// Answers every service request as a device without Direct3D would. The code it returns appears as
// -19013 in the factory's message.
int32_t STDMETHODCALLTYPE NoService(IVideoDevice*, REFGUID, REFIID, void** object) {
    *object = nullptr;
    return ERR_NO_DEVICE;
}

class ImageFactoryTest : public ::testing::Test {
protected:
    // The device comes first because the factory is built on it. Both log to the same logger,
    // which is emptied at the end so that message counts in the tests start from zero.
    void SetUp() override {
        ASSERT_EQ(DX11VideoDevice::CreateInstance(0, m_logging.Attributes(), LoggerHolder::FromAttributes(m_logging.Attributes()),
                                                  m_device.GetAddressOf()),
                  0);
        ASSERT_EQ(DX11ImageFactory::CreateInstance(LoggerHolder::FromAttributes(m_logging.Attributes()), m_device.Get(),
                                                   m_factory.GetAddressOf()),
                  0);
        m_logging.Logger().ClearMessages();
    }

    // Asks the device anew on each call instead of keeping the pointer, so after ResetDevice the
    // tests get the new Direct3D device.
    ComPtr<ID3D11Device> D3D() {
        ComPtr<ID3D11Device> d3d;
        m_device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(d3d.GetAddressOf()));
        return d3d;
    }
    ComPtr<ID3D11DeviceContext> Context() {
        ComPtr<ID3D11DeviceContext> context;
        D3D()->GetImmediateContext(context.GetAddressOf());
        return context;
    }
    OrvaTest::Readback Read(IImageFrame* frame) { return OrvaTest::ReadTexture(D3D().Get(), Context().Get(), TextureOf(frame).Get()); }

    OrvaTest::HostLogging m_logging;
    ComPtr<IVideoDevice> m_device;
    ComPtr<IImageFactory> m_factory;
};

TEST_F(ImageFactoryTest, CreateImageMakesRenderableTexturesOfTheAskedFormat) {
    const struct {
        bool tenBit;
        DXGI_FORMAT format;
    } cases[] = {{false, DXGI_FORMAT_B8G8R8A8_UNORM}, {true, DXGI_FORMAT_R10G10B10A2_UNORM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tenBit);
        ComPtr<IImageFrame> frame;
        ASSERT_EQ(m_factory->CreateImage(1920, 1080, frame.GetAddressOf(), c.tenBit), 0);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetSize().cx, 1920);
        EXPECT_EQ(frame->GetSize().cy, 1080);
        ComPtr<ID3D11Texture2D> texture = TextureOf(frame.Get());
        ASSERT_TRUE(texture);
        D3D11_TEXTURE2D_DESC desc = {};
        texture->GetDesc(&desc);
        EXPECT_EQ(desc.Width, 1920u);
        EXPECT_EQ(desc.Height, 1080u);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.MipLevels, 1u);
        EXPECT_EQ(desc.ArraySize, 1u);
        EXPECT_EQ(desc.SampleDesc.Count, 1u);
        EXPECT_EQ(desc.SampleDesc.Quality, 0u);
        EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
        // 0x28 is D3D11_BIND_SHADER_RESOURCE (0x8) together with D3D11_BIND_RENDER_TARGET (0x20):
        // the picture can be sampled and drawn into.
        EXPECT_EQ(desc.BindFlags, 0x28u);
        EXPECT_EQ(desc.CPUAccessFlags, 0u);
        EXPECT_EQ(desc.MiscFlags, 0u);
        ComPtr<ID3D11Device> owner;
        texture->GetDevice(owner.GetAddressOf());
        // A texture can only be used with the device that made it, so the factory must have used
        // the one the video device hands out.
        EXPECT_EQ(owner.Get(), D3D().Get());
    }
    // Success is silent: nothing was logged for either format.
    EXPECT_EQ(m_logging.Logger().WriteCount(), 0u);
}

struct BitsCase {
    const char* name;
    int width, height;
    int pitch;  // 0: tight
    bool topDown;
    // Zero for the cases that leave it out, through aggregate initialization.
    UINT mappedPadding;  // bytes added to each mapped row of the staging texture
};

TEST_F(ImageFactoryTest, CreateImageWithBitsStoresThePictureUpright) {
    const BitsCase cases[] = {
        {"2x2 bottom-up", 2, 2, 0, false},       {"2x2 top-down", 2, 2, 0, true},
        {"padded top-down", 5, 3, 64, true},     {"padded bottom-up", 7, 4, 40, false},
        // Far more than any mapped row: only the mapped pitch of each row is taken.
        {"pitch beyond the mapped row", 3, 3, 8192, true},
        {"pitch beyond the mapped row, bottom-up", 3, 3, 8192, false},
        // Mapped rows longer than the source's: each row starts at its own mapped row.
        {"padded mapping top-down", 5, 3, 0, true, 236},
        {"padded mapping bottom-up", 5, 3, 24, false, 492},
    };
    for (const BitsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A pitch of 0 in the table stands for rows without padding, so width 5 gives 20 bytes.
        const int pitch = c.pitch ? c.pitch : c.width * 4;
        auto source = PatternSource(c.width, c.height, pitch, c.topDown);
        ComPtr<IImageFrame> frame;
        {
            // The block ends the guard before the picture is read back, so mappings made by the
            // read-back are neither padded nor counted.
            OrvaTest::GuardedMapping guard(Context().Get(), c.mappedPadding);
            ASSERT_EQ(m_factory->CreateImageWithBits(source->Data(), c.width, c.height, pitch, c.topDown,
                                                     frame.GetAddressOf()),
                      0);
            // The whole picture goes through a single mapping.
            EXPECT_EQ(guard.Redirected(), 1);
            EXPECT_TRUE(guard.FrontIntact());
        }
        ASSERT_TRUE(frame);
        OrvaTest::Readback back = Read(frame.Get());
        ASSERT_EQ(back.format, DXGI_FORMAT_B8G8R8A8_UNORM);
        // Compared with the upright pattern for both row orders, so a bottom-up source that was
        // not flipped would fail at the first row.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) ASSERT_EQ(back.Pixel32(x, y), Pattern(x, y)) << x << "," << y;
    }
}

// Pictures of one size share the staging textures the pixels go through (a
// ring of a few), whether each picture is dropped before the next or all are
// kept; each picture has its own texture. Another size, and a reset, make
// them again (on the new device, whose table the counting patch shares).
TEST_F(ImageFactoryTest, PicturesOfOneSizeShareTheirStagingTextures) {
    // The patch changes the device's function table and stays in force through the reset further
    // down.
    OrvaTest::VtablePatch patch(D3D().Get(), OrvaTest::Slots::Device::kCreateTexture2D,
                                reinterpret_cast<void*>(&CountingCreateTexture2D));
    g_createTexturePatch = &patch;
    auto wide = PatternSource(64, 32, 64 * 4, true);
    auto tall = PatternSource(32, 64, 32 * 4, true);
    auto make = [&](int width) {
        const GuardedBuffer& pixels = width == 64 ? *wide : *tall;
        ComPtr<IImageFrame> frame;
        g_counting = true;
        // Both sizes have 2048 pixels: 64 wide gives 32 high, and 32 wide gives 64 high. An upload
        // texture reused by pixel count or byte size alone would therefore be the wrong shape.
        EXPECT_EQ(m_factory->CreateImageWithBits(pixels.Data(), width, 2048 / width, width * 4, true,
                                                 frame.GetAddressOf()),
                  0);
        g_counting = false;
        return frame;
    };
    // A lambda that returns void, which is what allows ASSERT inside it; a failure leaves the
    // lambda but not the test.
    auto expectPattern = [&](IImageFrame* frame) {
        ASSERT_TRUE(frame);
        const SIZE size = frame->GetSize();
        OrvaTest::Readback back = Read(frame);
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) ASSERT_EQ(back.Pixel32(x, y), Pattern(x, y)) << x << "," << y;
    };
    // References, not copies, so later checks see the counters as they stand at that moment.
    const int& pictures = g_createdByUsage[D3D11_USAGE_DEFAULT];
    const int& staging = g_createdByUsage[D3D11_USAGE_STAGING];

    // Each frame is a temporary that is gone at the end of its statement, so this is the case
    // where pictures are dropped before the next is made.
    for (int i = 0; i < 8; ++i) expectPattern(make(64).Get());
    EXPECT_EQ(pictures, 8);
    EXPECT_GE(staging, 1);
    EXPECT_LE(staging, 3);
    // A copy, taken to compare with after the counter has moved on.
    const int stagingOfOneSize = staging;

    std::vector<ComPtr<IImageFrame>> kept;
    // Six more pictures, this time all held. The total goes from 8 to 14 while no staging texture
    // is added, so reuse does not depend on earlier pictures being released.
    for (int i = 0; i < 6; ++i) kept.push_back(make(64));
    EXPECT_EQ(pictures, 14);
    EXPECT_EQ(staging, stagingOfOneSize);
    // Read only after all six exist, so a picture spoiled by a later upload would be caught.
    for (const auto& frame : kept) expectPattern(frame.Get());

    for (int i = 0; i < 4; ++i) expectPattern(make(32).Get());
    // The staging textures of the first size cannot serve the second, so at least one new one is
    // needed, and again no more than three.
    EXPECT_GT(staging, stagingOfOneSize);
    EXPECT_LE(staging, stagingOfOneSize + 3);

    // The factory is told before the device is reset and again after it, in this order; in between
    // it has no device to create on.
    m_factory->OnDeviceLost();
    ASSERT_EQ(m_device->ResetDevice(), 0);
    m_factory->OnDeviceReset();
    const int stagingBeforeReset = staging;
    ComPtr<IImageFrame> after = make(64);
    expectPattern(after.Get());
    // One picture after the reset makes exactly one staging texture: the old ones are not used
    // with the new device, and the others are not made in advance.
    EXPECT_EQ(staging, stagingBeforeReset + 1);
    ComPtr<ID3D11Device> owner;
    TextureOf(after.Get())->GetDevice(owner.GetAddressOf());
    EXPECT_EQ(owner.Get(), D3D().Get());
    g_createTexturePatch = nullptr;
}

// Pictures made one after another without waiting for the GPU, all kept
// alive, and drawn from only afterwards: each keeps its own pixels, so the
// shared upload texture never overwrites what an earlier copy still reads.
TEST_F(ImageFactoryTest, PicturesKeptAliveKeepTheirOwnPixels) {
    // Six pictures are twice the three staging textures that the test above allows for one size,
    // so each upload texture has to be reused while earlier pictures are still held.
    constexpr int kWidth = 96, kHeight = 40, kPictures = 6;
    std::vector<std::vector<uint32_t>> sources(kPictures, std::vector<uint32_t>(size_t(kWidth) * kHeight));
    // Flips bits in all four bytes by the picture's index, so every pixel differs between any two
    // pictures. Pixel (0, 0) is 0x80000033 in picture 0 and 0x82020231 in picture 2.
    for (int i = 0; i < kPictures; ++i)
        for (int p = 0; p < kWidth * kHeight; ++p)
            sources[i][p] = Pattern(p % kWidth, p / kWidth) ^ (uint32_t(i) * 0x01010101u);
    std::vector<ComPtr<IImageFrame>> frames(kPictures);
    // The second round replaces each picture while the other five are still held, mixing released
    // and living textures.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kPictures; ++i) {
            frames[i] = nullptr;
            ASSERT_EQ(m_factory->CreateImageWithBits(sources[i].data(), kWidth, kHeight, kWidth * 4, true,
                                                     frames[i].GetAddressOf()),
                      0);
        }
    }
    for (int i = 0; i < kPictures; ++i) {
        SCOPED_TRACE(i);
        OrvaTest::Readback back = Read(frames[i].Get());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) ASSERT_EQ(back.Pixel32(x, y), sources[i][size_t(y) * kWidth + x]) << x << "," << y;
    }
}

// Rows shorter than the picture (a pitch below four bytes a pixel) fill
// only their start; the rest of each row stays black, as in a new texture,
// and never shows an earlier picture that went through the same upload.
TEST_F(ImageFactoryTest, ShortRowsLeaveTheRestBlackAfterEarlierPictures) {
    // 12 bytes are three pixels of eight: columns 0 to 2 come from the source and columns 3 to 7
    // must read back as 0.
    constexpr int kWidth = 8, kHeight = 4, kShortPitch = 12;
    const std::vector<uint32_t> full(size_t(kWidth) * kHeight, 0xFF3366CCu);
    // Four opaque pictures of the same size, one more than the staging textures allowed for a
    // size, so the upload used next has already carried one.
    for (int i = 0; i < 4; ++i) {
        ComPtr<IImageFrame> earlier;
        ASSERT_EQ(m_factory->CreateImageWithBits(full.data(), kWidth, kHeight, kWidth * 4, true, earlier.GetAddressOf()),
                  0);
    }
    for (bool topDown : {true, false}) {
        SCOPED_TRACE(topDown);
        // Holds just 48 bytes. Reading a full 32-byte row from the last row's start at 36 would
        // run to 68, past the end.
        GuardedBuffer source(size_t(kShortPitch) * kHeight);
        std::vector<uint32_t> row(kShortPitch / 4, 0xFF00FF00u);
        for (int r = 0; r < kHeight; ++r) std::memcpy(source.Data() + size_t(r) * kShortPitch, row.data(), kShortPitch);
        ComPtr<IImageFrame> frame;
        ASSERT_EQ(m_factory->CreateImageWithBits(source.Data(), kWidth, kHeight, kShortPitch, topDown,
                                                 frame.GetAddressOf()),
                  0);
        OrvaTest::Readback back = Read(frame.Get());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(back.Pixel32(x, y), x < kShortPitch / 4 ? 0xFF00FF00u : 0u) << x << "," << y;
    }
}

TEST_F(ImageFactoryTest, NoDeviceBetweenLossAndReset) {
    m_factory->OnDeviceLost();
    const uint32_t pixels[4] = {};
    IImageFrame* frame = nullptr;
    // The lost device is an ordinary error here, not a fatal one, and both ways of making a
    // picture answer with it.
    EXPECT_EQ(m_factory->CreateImage(16, 16, &frame, false), ERR_INVALID_STATE);
    EXPECT_EQ(m_factory->CreateImageWithBits(pixels, 2, 2, 8, true, &frame), -19005);
    EXPECT_EQ(frame, nullptr);
    const auto messages = m_logging.Logger().Messages();
    // One message for each call. Both name _CreateImage, the step the two entry points share, so
    // the failure is not logged a second time further out.
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.text, L"No device");
        EXPECT_EQ(m.level, 1u);
        EXPECT_EQ(m.file, L"DX11ImageFactory");
        EXPECT_EQ(m.function, L"OrvaMediaAPI::Impl::DX11ImageFactory::_CreateImage");
    }

    // Holding the old device keeps its address from being used again, which is what makes the
    // later comparison of the two pointers meaningful.
    ComPtr<ID3D11Device> before = D3D();
    ASSERT_EQ(m_device->ResetDevice(), 0);
    m_factory->OnDeviceReset();
    ComPtr<IImageFrame> after;
    ASSERT_EQ(m_factory->CreateImage(16, 16, after.GetAddressOf(), true), 0);
    ComPtr<ID3D11Device> owner;
    TextureOf(after.Get())->GetDevice(owner.GetAddressOf());
    EXPECT_EQ(owner.Get(), D3D().Get());
    EXPECT_NE(owner.Get(), before.Get());

    // Written top-down without padding: two pixels of four bytes give the pitch of 8.
    const uint32_t bits[4] = {Pattern(0, 0), Pattern(1, 0), Pattern(0, 1), Pattern(1, 1)};
    ComPtr<IImageFrame> filled;
    ASSERT_EQ(m_factory->CreateImageWithBits(bits, 2, 2, 8, true, filled.GetAddressOf()), 0);
    EXPECT_EQ(Read(filled.Get()).Pixel32(1, 1), Pattern(1, 1));
}

TEST_F(ImageFactoryTest, RefusedTexturesAreTranslated) {
    IImageFrame* frame = nullptr;
    // Beyond the device's limit: an ordinary refusal.
    EXPECT_EQ(m_factory->CreateImage(32768, 32768, &frame, false), ERR_CREATE_RESOURCE);
    EXPECT_EQ(frame, nullptr);
    ASSERT_EQ(m_logging.Logger().Texts().size(), 1u);
    // 0x80070057 is E_INVALIDARG, the runtime's own answer to a side of 32768, above the Direct3D
    // 11 limit of 16384.
    EXPECT_EQ(m_logging.Logger().Texts()[0], L"ID3D11Device::CreateTexture2D failed: hr = 0x80070057");
    m_logging.Logger().ClearMessages();

    g_textureFailure = E_OUTOFMEMORY;
    // Both globals are set here because another test changes them, and before the patch, so the
    // replacement never runs with old values.
    g_failStagingOnly = false;
    OrvaTest::VtablePatch patch(D3D().Get(), OrvaTest::Slots::Device::kCreateTexture2D, reinterpret_cast<void*>(&FailingCreateTexture2D));
    g_createTexturePatch = &patch;
    const uint32_t pixels[4] = {};
    EXPECT_EQ(m_factory->CreateImage(16, 16, &frame, false), ERR_VIDEO_MEMORY);
    EXPECT_EQ(m_factory->CreateImageWithBits(pixels, 2, 2, 8, true, &frame), -19544);
    EXPECT_EQ(frame, nullptr);
    const auto messages = m_logging.Logger().Messages();
    // Creation fails at the picture's own texture, so the call with pixels logs once and never
    // gets as far as the upload.
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.text, L"ID3D11Device::CreateTexture2D failed: hr = 0x8007000E");
        EXPECT_EQ(m.level, 1u);
    }
}

TEST_F(ImageFactoryTest, FailedStagingCopyLeavesNoFrame) {
    const uint32_t pixels[4] = {};
    IImageFrame* frame = nullptr;
    {
        // Creating the textures still works; only the mapping is refused. The frame already begun
        // must not reach the caller.
        OrvaTest::VtablePatch patch(Context().Get(), OrvaTest::Slots::Context::kMap, reinterpret_cast<void*>(&FailingMap));
        EXPECT_EQ(m_factory->CreateImageWithBits(pixels, 2, 2, 8, true, &frame), ERR_MAP);
    }
    EXPECT_EQ(frame, nullptr);
    {
        g_textureFailure = E_OUTOFMEMORY;
        // Lets the picture's texture be made and refuses only the upload texture, the second way
        // the pixel copy can fail.
        g_failStagingOnly = true;
        OrvaTest::VtablePatch patch(D3D().Get(), OrvaTest::Slots::Device::kCreateTexture2D, reinterpret_cast<void*>(&FailingCreateTexture2D));
        g_createTexturePatch = &patch;
        EXPECT_EQ(m_factory->CreateImageWithBits(pixels, 2, 2, 8, false, &frame), -19545);
    }
    EXPECT_EQ(frame, nullptr);
    // The refused staging texture is reported under the Map text as well, with its own HRESULT:
    // 0x8007000E is E_OUTOFMEMORY.
    const std::vector<std::wstring> expected = {L"ID3D11DeviceContext::Map failed: hr = 0x887A0005",
                                                L"ID3D11DeviceContext::Map failed: hr = 0x8007000E"};
    EXPECT_EQ(m_logging.Logger().Texts(), expected);
    // The factory still works, and the multithread lock was left.
    ComPtr<IImageFrame> next;
    EXPECT_EQ(m_factory->CreateImageWithBits(pixels, 2, 2, 8, true, next.GetAddressOf()), 0);
}

TEST_F(ImageFactoryTest, ConstructionWithoutDirect3DDeviceFails) {
    // The fixture's factory already exists, so only the second one, created below, meets a device
    // that has no Direct3D service.
    OrvaTest::VtablePatch patch(m_device.Get(), OrvaTest::Slots::Host::kVideoDeviceGetService, reinterpret_cast<void*>(&NoService));
    IImageFactory* factory = nullptr;
    EXPECT_EQ(DX11ImageFactory::CreateInstance(LoggerHolder::FromAttributes(m_logging.Attributes()), m_device.Get(), &factory),
              ERR_NO_DEVICE);
    EXPECT_EQ(factory, nullptr);
    const auto messages = m_logging.Logger().Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The message carries the code returned by GetService, and CreateInstance returns that same
    // code to its caller.
    EXPECT_EQ(messages[0].text, L"Get d3d device failed: qr = -19013");
    EXPECT_EQ(messages[0].level, 1u);
}

TEST_F(ImageFactoryTest, AnswersItsInterfacesWithOnePointer) {
    const GUID answered[] = {IID_IUnknown, IID_IVideoDeviceEventCallback, IID_IImageFactory};
    for (const GUID& iid : answered) {
        void* object = nullptr;
        ASSERT_EQ(m_factory->QueryInterface(iid, &object), S_OK);
        // The pointers are compared as addresses, so a caller may turn the result of any of these
        // queries back into the same object.
        EXPECT_EQ(object, static_cast<void*>(m_factory.Get()));
        // Gives back the reference that each successful query added.
        static_cast<IUnknown*>(object)->Release();
    }
    // Non-null to begin with, so the null below must come from the refused query.
    void* object = &object;
    EXPECT_EQ(m_factory->QueryInterface(IID_ICanvas, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

// Any other IVideoDevice implementation.
using ForeignDevice = OrvaTest::ForeignVideoDevice;

// Each statement runs in a child process and ends in exit(0): if the call returned instead of
// stopping the program, the exit code would be 0 rather than 3 and the check would fail. The
// patterns accept any line number but fix the function that reports.
TEST_F(ImageFactoryTest, PreconditionsAreFatal) {
    const char* create = "OnFatalError: DX11ImageFactory\\(\\d+\\): OrvaMediaAPI::Impl::DX11ImageFactory::CreateInstance";
    const char* image = "OnFatalError: DX11ImageFactory\\(\\d+\\): OrvaMediaAPI::Impl::DX11ImageFactory::CreateImage";
    const char* inner = "OnFatalError: DX11ImageFactory\\(\\d+\\): OrvaMediaAPI::Impl::DX11ImageFactory::_CreateImage";
    const char* bits = "OnFatalError: DX11ImageFactory\\(\\d+\\): OrvaMediaAPI::Impl::DX11ImageFactory::CreateImageWithBits";
    ForeignDevice foreign;
    IImageFactory* factory = nullptr;
    // A device of another class is refused as firmly as a null one: the factory works only with
    // the module's own implementation.
    EXPECT_EXIT({ DX11ImageFactory::CreateInstance(LoggerHolder(), &foreign, &factory); exit(0); },
                ::testing::ExitedWithCode(3), create);
    EXPECT_EXIT({ DX11ImageFactory::CreateInstance(LoggerHolder(), nullptr, &factory); exit(0); },
                ::testing::ExitedWithCode(3), create);
    IImageFrame* frame = nullptr;
    // A zero side is caught by the shared inner step, while a missing out-pointer is caught by
    // CreateImage itself, hence the two patterns.
    EXPECT_EXIT({ m_factory->CreateImage(0, 16, &frame, false); exit(0); }, ::testing::ExitedWithCode(3), inner);
    EXPECT_EXIT({ m_factory->CreateImage(16, 16, nullptr, false); exit(0); }, ::testing::ExitedWithCode(3), image);
    // An out-pointer that is not null on entry is fatal, so a frame the caller still holds cannot
    // be overwritten and leaked. The address only has to be non-null.
    IImageFrame* taken = reinterpret_cast<IImageFrame*>(&foreign);
    EXPECT_EXIT({ m_factory->CreateImage(16, 16, &taken, false); exit(0); }, ::testing::ExitedWithCode(3), image);
    const uint32_t pixels[4] = {};
    // A negative height is not a way to ask for the other row order; that is what the separate
    // flag is for.
    EXPECT_EXIT({ m_factory->CreateImageWithBits(pixels, 2, -2, 8, true, &frame); exit(0); },
                ::testing::ExitedWithCode(3), bits);
    EXPECT_EXIT({ m_factory->CreateImageWithBits(nullptr, 2, 2, 8, true, &frame); exit(0); },
                ::testing::ExitedWithCode(3), bits);
    EXPECT_EXIT({ m_factory->CreateImageWithBits(pixels, 2, 2, 0, true, &frame); exit(0); },
                ::testing::ExitedWithCode(3), bits);
    // A reset that finds no Direct3D device cannot leave the factory usable.
    const char* reset = "OnFatalError: DX11ImageFactory\\(\\d+\\): OrvaMediaAPI::Impl::DX11ImageFactory::OnDeviceReset";
    // The patch is made inside the statement, so it takes effect in the child process and the
    // fixture's device here keeps its own table.
    EXPECT_EXIT(
        {
            OrvaTest::VtablePatch patch(m_device.Get(), OrvaTest::Slots::Host::kVideoDeviceGetService, reinterpret_cast<void*>(&NoService));
            m_factory->OnDeviceReset();
            exit(0);
        },
        ::testing::ExitedWithCode(3), reset);
}

// A host's view, through the DLL's exported factory.
TEST(ImageFactoryThroughModule, HostCreatesPicturesWithTheFactorySlot) {
    // From here on the objects are reached only through the module's factory and their interfaces,
    // without the concrete classes that the fixture uses.
    VideoDeviceFactory* module = OrvaTest::ModuleFactory();
    ASSERT_NE(module, nullptr);
    OrvaPlayer::Host::HostWindow window(320, 240);
    OrvaTest::HostLogging logging;
    ComPtr<IVideoDevice> device;
    ASSERT_EQ(module->CreateVideoDevice(window.Handle64(), logging.Attributes(), device.GetAddressOf()), 0);
    ComPtr<IImageFactory> factory;
    ASSERT_EQ(module->CreateImageFactory(device.Get(), nullptr, factory.GetAddressOf()), 0);
    ASSERT_TRUE(factory);

    // Bottom-up, so the first three values are picture row 1 and the last three are row 0. A row
    // is three pixels of four bytes, the pitch of 12.
    const uint32_t bits[6] = {Pattern(0, 1), Pattern(1, 1), Pattern(2, 1), Pattern(0, 0), Pattern(1, 0), Pattern(2, 0)};
    ComPtr<IImageFrame> frame;
    ASSERT_EQ(factory->CreateImageWithBits(bits, 3, 2, 12, false, frame.GetAddressOf()), 0);
    ComPtr<ID3D11Device> d3d;
    ASSERT_EQ(device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(d3d.GetAddressOf())), 0);
    ComPtr<ID3D11DeviceContext> context;
    d3d->GetImmediateContext(context.GetAddressOf());
    OrvaTest::Readback back = OrvaTest::ReadTexture(d3d.Get(), context.Get(), TextureOf(frame.Get()).Get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(back.Pixel32(x, y), Pattern(x, y));

    // The loss is reported through the interface alone, and the factory then answers with the same
    // code as in the fixture's test of a lost device.
    factory->OnDeviceLost();
    ComPtr<IImageFrame> none;
    EXPECT_EQ(factory->CreateImage(8, 8, none.GetAddressOf(), false), -19005);
}

}  // namespace
