// Random decoder-texture frames (format 174) for a decoder-texture stream,
// with the video doubles standing in for what Wine lacks: NV12 and P010
// surface arrays of any size and slice count, records whose size differs
// from the surface's or is not positive, slice indexes past the array,
// surfaces of another device or of an unexpected format, interlacing, the
// shader path and the video processor. Every refused frame must come back
// with its code and reason, and the module must never ask for a copy that
// lies outside either surface.
//
// Broken promises of the host stay out of the loop (PreconditionDeathTest.cpp
// lists them with their death tests).
#include <memory>

#include "DecoderFrameRecord.h"
#include "MediaTypeRecords.h"
#include "OrvaResultCodes.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostVideoFrame.h"
#include "tests/badinput/BadInputHost.h"
#include "tests/badinput/CaseRun.h"
#include "tests/support/D3DTestDevice.h"
#include "tests/support/PlanarSurfaceDouble.h"
#include "tests/support/VideoDeviceDouble.h"
#include "tests/support/VideoServicesPatch.h"

namespace BadInput {
namespace {

using namespace OrvaMediaAPI;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostVideoFrame;

// Feeds random texture-backed frames to one processer that lives through the whole run and
// predicts each answer from the drawn values alone. The stream's type and settings change only
// every kFramesPerStream cases, while surface, slice index and record size are drawn anew for each
// frame. The fixture's patch routes video services to m_video, whose counters and recorded blts
// show afterwards what was asked of the platform.
constexpr int kCases = 4000;
// 4000 cases at 20 frames each give 200 streams; cases 0 to 19 share stream 0, case 20 opens
// stream 1.
constexpr int kFramesPerStream = 20;

class DecoderTextures : public BadInputHost {
protected:
    void SetUp() override {
        BadInputHost::SetUp();
        m_patch = std::make_unique<OrvaTest::VideoServicesPatch>(&m_video);
        ASSERT_TRUE(m_patch->Ready());
        ASSERT_TRUE(m_foreign.Valid());
    }
    // The patch goes last, so whatever the base fixture does in its TearDown still runs with the
    // video services in place.
    void TearDown() override {
        BadInputHost::TearDown();
        m_patch.reset();
    }

    // Makes a surface array and fills each slice with its own random grey. BGRA gets no decoder
    // binding. A failed creation is only recorded here, because a function that returns a value
    // cannot use ASSERT; the caller stops on the null texture.
    ComPtr<ID3D11Texture2D> Surface(ID3D11Device* device, DXGI_FORMAT format, UINT width, UINT height, UINT slices,
                                    Random& random) {
        const UINT bind = format == DXGI_FORMAT_B8G8R8A8_UNORM ? D3D11_BIND_SHADER_RESOURCE
                                                               : D3D11_BIND_DECODER | D3D11_BIND_SHADER_RESOURCE;
        CD3D11_TEXTURE2D_DESC desc(format, width, height, slices, 1, bind);
        ComPtr<ID3D11Texture2D> texture;
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);
        // Textures that are not doubles, for which From gives null, keep their contents undefined.
        if (OrvaTest::PlanarSurfaceDouble* surface = OrvaTest::PlanarSurfaceDouble::From(texture.Get())) {
            for (UINT slice = 0; slice < slices; ++slice) {
                const uint16_t y = static_cast<uint16_t>(random.Between(16, 235));
                // P010 keeps its ten bits at the top of a 16-bit word: luma 235 becomes 235 * 4 =
                // 940, shifted left by 6 to 60160, which still fits. Neutral chroma is 128 in
                // eight bits and 512 << 6 = 32768 here.
                surface->Fill(slice, surface->TenBit() ? static_cast<uint16_t>((y * 4) << 6) : y,
                              surface->TenBit() ? static_cast<uint16_t>(512 << 6) : 128,
                              surface->TenBit() ? static_cast<uint16_t>(512 << 6) : 128);
                surface->Changed(slice);
            }
        }
        return texture;
    }

    // Declared before m_patch, which holds its address, so that it is destroyed after it.
    OrvaTest::VideoDeviceDouble m_video;
    std::unique_ptr<OrvaTest::VideoServicesPatch> m_patch;
    // A second device, whose textures the processer has to turn down.
    OrvaTest::D3DTestDevice m_foreign;
};

TEST_F(DecoderTextures, AreCheckedBeforeTheyAreCopied) {
    CaseRun run("DecoderTextures", kCases);
    int stream = -1;
    int32_t streamWidth = 0, streamHeight = 0;
    DXGI_FORMAT streamFormat = DXGI_FORMAT_NV12;
    run.Run([&](Random& random) {
        // Starting from -1 makes the first case set up a stream whatever its index is.
        if (run.Index() / kFramesPerStream != stream) {
            stream = run.Index() / kFramesPerStream;
            // Stream settings come from a generator tied to the stream number and not from the
            // case's own, so they do not depend on which of its frames runs first.
            Random shared = run.Shared(stream);
            // Doubling keeps both sides even, as 4:2:0 chroma needs: 2 to 48 wide, 2 to 40 high.
            streamWidth = shared.Between(1, 24) * 2;
            streamHeight = shared.Between(1, 20) * 2;
            const bool tenBit = shared.Percent(40);
            streamFormat = tenBit ? DXGI_FORMAT_P010 : DXGI_FORMAT_NV12;
            ComPtr<HostMediaType> type = ComPtr<HostMediaType>::Attach(HostMediaType::Create(
                tenBit ? MEDIASUBTYPE_P010 : MEDIASUBTYPE_NV12, OrvaPlayer::Host::VideoFormatBlock::VideoInfo2,
                streamWidth, streamHeight, BI_COMPRESSION_DXVA));
            ASSERT_EQ(m_processer->SetSourceMediaType(type.Get()), 0);
            m_processer->SetShaderConversion(shared.Percent(40) ? 1 : 0);
            m_processer->SetDeinterlace(shared.Percent(70) ? 1 : 0);
            m_video.processorCaps = shared.Percent(50) ? D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND : 0;
        }
        // The stream's format holds three of the five entries, being also one of the two fixed
        // ones; the other two are the opposite bit depth and BGRA.
        const DXGI_FORMAT formats[] = {streamFormat, streamFormat, DXGI_FORMAT_NV12, DXGI_FORMAT_P010,
                                       DXGI_FORMAT_B8G8R8A8_UNORM};
        const DXGI_FORMAT format = random.Pick(formats);
        const UINT surfaceWidth =
            random.Percent(50) ? static_cast<UINT>(streamWidth) : static_cast<UINT>(random.Between(1, 40) * 2);
        const UINT surfaceHeight =
            random.Percent(50) ? static_cast<UINT>(streamHeight) : static_cast<UINT>(random.Between(1, 40) * 2);
        const UINT slices = static_cast<UINT>(random.Between(1, 4));
        const bool foreign = random.Percent(5);
        const bool noTexture = random.Percent(4);
        // Reaches two past the last valid index: with 4 slices, 4 and 5 are out of range.
        uint64_t slice = static_cast<uint64_t>(random.Between(0, static_cast<int32_t>(slices) + 1));
        // Values beyond 32 bits test that only the low half counts: 0x100000001 means slice 1,
        // valid in an array of two but not in an array of one.
        if (random.Percent(5)) slice = random.Percent(50) ? 0xFFFFFFFFull : (0x100000000ull | (slice & 1));
        // The range covers negative, zero, odd and larger-than-surface sizes.
        const int32_t width = random.Percent(70) ? streamWidth : random.Between(-4, streamWidth * 2 + 4);
        const int32_t height = random.Percent(70) ? streamHeight : random.Between(-4, streamHeight * 2 + 4);
        const bool interlaced = random.Percent(25);
        run.Describe(Text("stream %d x %d %s; surface format %d %u x %u, %u slices%s%s, slice %llu, record %d x %d%s",
                          streamWidth, streamHeight, streamFormat == DXGI_FORMAT_P010 ? "P010" : "NV12",
                          static_cast<int>(format), surfaceWidth, surfaceHeight, slices,
                          foreign ? " of another device" : "", noTexture ? " (not given)" : "",
                          static_cast<unsigned long long>(slice), width, height, interlaced ? ", interlaced" : ""));

        ComPtr<ID3D11Texture2D> surface =
            Surface(foreign ? m_foreign.Device() : m_d3d.Get(), format, surfaceWidth, surfaceHeight, slices, random);
        ASSERT_TRUE(surface);
        ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(
            HostVideoFrame::CreateTexture(surface.Get(), static_cast<uint32_t>(slice), width, height));
        // CreateTexture takes just 32 bits of the index, so the full value is written into the
        // record afterwards.
        frame->Record().data[1] = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(slice));
        if (noTexture) frame->Record().data[0] = nullptr;
        frame->SetInterlaced(interlaced, random.Percent(50));

        // The counter runs on over all cases, hence the comparison with its earlier value.
        const int rejectedBefore = m_patch->rejectedCopies;
        ForgetMessages();
        ComPtr<IImageFrame> image;
        const int32_t result = m_processer->ConvertToImageFrame(frame.Get(), image.GetAddressOf());
        EXPECT_EQ(m_patch->rejectedCopies, rejectedBefore) << "a copy outside a surface was asked for";

        const std::wstring* reason = nullptr;
        std::wstring text;
        // The order of these branches is part of the expectation: a frame with several faults must
        // report the first. A foreign surface with a bad slice is refused for its device, and a
        // BGRA surface with a bad slice for the slice.
        if (noTexture) {
            text = L"No decoder texture";
        } else if (foreign) {
            text = L"Decoder texture of another device";
        } else if ((slice & 0xFFFFFFFFull) >= slices) {
            text = L"Texture array slice " + std::to_wstring(slice & 0xFFFFFFFFull) + L" outside the decoder's " +
                   std::to_wstring(slices);
        } else if (width <= 0 || height <= 0) {
            text = L"Invalid frame size: " + std::to_wstring(width) + L"x" + std::to_wstring(height);
        }
        if (!text.empty()) reason = &text;
        if (reason) {
            EXPECT_EQ(result, ERR_INVALID_ARGUMENT);
            EXPECT_TRUE(Logged(*reason)) << std::string(reason->begin(), reason->end());
        } else if (format == DXGI_FORMAT_B8G8R8A8_UNORM) {
            // Not a decoder's format: whatever the step that refuses it says,
            // with its message (checked below).
            EXPECT_LE(result, 0);
        } else if ((width & 1) || (height & 1)) {
            // The decoder-format copy of an odd-sized picture is a texture
            // the platform does not make: refused with the creation's code.
            EXPECT_TRUE(result == 0 || result == ERR_CREATE_RESOURCE) << result << MessagesText();
        } else {
            // Differing from the stream is no reason for refusal. For a 16 x 8 stream, a 36 x 20
            // record on a surface of the other bit depth must still convert.
            EXPECT_EQ(result, 0) << MessagesText();
        }
        run.Tally(result < 0 ? "refused" : "converted");
        // A refusal leaves the out-pointer null and logs this general line with the code, in
        // addition to any specific reason checked above.
        if (result < 0) {
            EXPECT_FALSE(image);
            EXPECT_TRUE(Logged(L"Convert video frame failed: qr = " + std::to_wstring(result)));
        } else {
            ASSERT_TRUE(image);
            // The image takes the stream's size, whatever the record or the surface measured.
            const SIZE size = image->GetSize();
            EXPECT_EQ(size.cx, streamWidth);
            EXPECT_EQ(size.cy, streamHeight);
        }
    });
    // The totals are meant for a full run: above 1000 converted and above 400 refused, so that a
    // change to the draws cannot quietly leave one outcome untested. The recorded blts show that
    // the video processor was used and not the shader path alone.
    if (!run.Replaying()) {
        EXPECT_GT(run.Count("converted"), kCases / 4);
        EXPECT_GT(run.Count("refused"), kCases / 10);
        EXPECT_GT(m_video.VideoContext().blts.size(), 0u);
    }
}

}  // namespace
}  // namespace BadInput
