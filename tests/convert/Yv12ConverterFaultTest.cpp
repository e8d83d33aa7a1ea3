// The system-memory converter meeting the platform's refusals: the BGRA
// staging copy, its map, the painter's resources, the render-target view,
// and the NV12 repack for the inverse telecine; plus the image-size
// precondition.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "IImageFactory.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "convert/YV12FrameConverter.h"
#include "device/DX11VideoDevice.h"
#include "frame/OwnObject.h"
#include "tests/convert/PainterFixture.h"
#include "tests/convert/PlanarReference.h"
#include "tests/convert/ProcesserFixture.h"
#include "tests/support/RefusedCall.h"
#include "tests/support/ComSlots.h"

using namespace OrvaMediaAPI;
using OrvaTest::ComPtr;
using OrvaTest::GuardedPlanes;
using OrvaTest::HostVideoFrame;
using OrvaTest::Layout;

namespace {

using Yv12ConverterFaults = OrvaTest::ProcesserFixture;

// The limit is in steps of an 8-bit channel and applies to the largest difference over the whole
// picture, not to an average.
constexpr double kTolerance = 3.0;

ComPtr<HostVideoFrame> BgraFrame(int32_t width, int32_t height) {
    ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_BGRA, width, height));
    // The factor 13 is odd, so any 256 consecutive bytes are all different. A row of 64 bytes thus
    // has no repeats, and a shifted or swapped copy cannot match.
    for (size_t b = 0; b < frame->PlaneBytes(0); ++b) frame->Plane(0)[b] = static_cast<uint8_t>(b * 13);
    return frame;
}

TEST_F(Yv12ConverterFaults, BgraStagingAndMapFailuresRefuseTheFrame) {
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 16, 8), 0);
    ComPtr<HostVideoFrame> frame = BgraFrame(16, 8);
    // This address is only compared, never followed. Being neither null nor a real object, it
    // shows whether a failed call wrote anything to its output, even a null. A smart pointer would
    // try to release it, so a raw one is used.
    IImageFrame* const untouched = reinterpret_cast<IImageFrame*>(static_cast<uintptr_t>(0x5A5A5A50));
    IImageFrame* out = untouched;
    int32_t result = 0;
    // Call 1 is the image's own texture, call 2 the staging copy.
    OrvaTest::RefuseCall(D3D(), OrvaTest::Slots::Device::kCreateTexture2D, &OrvaTest::RefusingCreateTexture2D, 2,
                [&] { result = m_processer->ConvertToImageFrame(frame.Get(), &out); });
    EXPECT_EQ(result, ERR_CREATE_RESOURCE);
    EXPECT_EQ(out, untouched);
    EXPECT_TRUE(Logged(L"CreateTexture2D failed: hr = 0x80070057", 1));
    EXPECT_TRUE(Logged(L"Convert video frame failed: qr = -19542", 1));

    // Cleared so that the messages of the first failure cannot stand in for those of the second.
    m_logging.Logger().ClearMessages();
    OrvaTest::RefuseCall(Context(), OrvaTest::Slots::Context::kMap, &OrvaTest::RefusingMap, 1,
                [&] { result = m_processer->ConvertToImageFrame(frame.Get(), &out); });
    // A failed map has its own code, so the caller can tell it from a resource that could not be
    // created.
    EXPECT_EQ(result, ERR_MAP);
    EXPECT_EQ(out, untouched);
    EXPECT_TRUE(Logged(L"ID3D11DeviceContext::Map failed: hr = 0x80070057", 1));

    // The next frame is copied (and the multithread lock was left).
    ComPtr<IImageFrame> image;
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    const OrvaTest::Readback readback = ReadImage(image.Get());
    // One row of 16 pixels is compared, since the rows of the image and of the frame may be spaced
    // differently in memory.
    EXPECT_EQ(std::memcmp(readback.bytes.data(), frame->Plane(0), 16 * 4), 0);
}

TEST_F(Yv12ConverterFaults, APainterWithoutItsResourcesIsBuiltAgainForTheNextFrame) {
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 32, 16));
    OrvaTest::FillPattern(planes);
    ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateOver(planes.Record()));
    IImageFrame* out = nullptr;
    int32_t result = 0;
    // The shader is created while the first frame is converted and not when the type is set, so
    // the refusal has to surround the conversion.
    OrvaTest::RefuseCall(D3D(), OrvaTest::Slots::Device::kCreatePixelShader, &OrvaTest::RefusingCreatePixelShader, 1,
                [&] { result = m_processer->ConvertToImageFrame(frame.Get(), &out); });
    EXPECT_EQ(result, ERR_CREATE_RESOURCE);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(Logged(L"CreatePixelShader failed: hr =-2147024809", 1));
    // This is the same code as the -19542 logged in the test above, printed as an unsigned 32-bit
    // number; likewise -2147024809 is 0x80070057.
    EXPECT_TRUE(Logged(L"new D3DPainter failed: qr = 0xFFFFB3AA", 1));

    ComPtr<IImageFrame> image;
    // The same processer must now build its painter from the start: a half-built one kept from the
    // failure would fail again or draw wrongly.
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, OrvaTest::PaintedReference(planes, 32, 16)), kTolerance);

    // No render-target view of the image: its RGB picture cannot be drawn.
    // The image keeps its planes until asked, so the refusal meets that
    // request, which a later one repeats successfully.
    m_logging.Logger().ClearMessages();
    // A new image is needed because reading the previous one has already drawn its RGB picture, so
    // no view would be created for it now.
    ComPtr<IImageFrame> kept;
    ASSERT_EQ(Convert(frame.Get(), &kept), 0);
    ComPtr<ID3D11Texture2D> texture;
    OrvaTest::RefuseCall(D3D(), OrvaTest::Slots::Device::kCreateRenderTargetView, &OrvaTest::RefusingCreateTargetView, 1,
                [&] { result = kept->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf())); });
    // The caller sees that the requested interface is not available; the underlying failure
    // appears in the log alone.
    EXPECT_EQ(result, ERR_NO_INTERFACE);
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(Logged(L"CreateRenderTargetView failed: hr = 0x80070057", 1));
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(kept.Get()).bytes, OrvaTest::PaintedReference(planes, 32, 16)), kTolerance);
}

TEST_F(Yv12ConverterFaults, AFailedNV12RepackFallsBackToThePainter) {
    OrvaTest::VideoDeviceDouble& video = UseVideoDouble();
    // With this capability the processor can deinterlace the frame, so the NV12 repack is
    // attempted at all. Without it the painter would be used from the beginning and the failures
    // below would not be met.
    video.processorCaps = D3D11_VIDEO_PROCESSOR_PROCESSOR_CAPS_DEINTERLACE_BLEND;
    ASSERT_EQ(SetType(MEDIASUBTYPE_YV12, 32, 16), 0);
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 32, 16));
    OrvaTest::FillPattern(planes);
    ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateOver(planes.Record()));
    frame->SetInterlaced(true, true);

    // The NV12 staging surface cannot be made.
    m_videoPatch->surfaceResults.push_back(E_OUTOFMEMORY);
    ComPtr<IImageFrame> image;
    // The conversion succeeds although the surface failed: losing the processor costs the
    // deinterlacing, not the picture.
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    bool marked = false;
    // A result of 0 shows that the key is present, which the value alone could not tell from a
    // missing one.
    EXPECT_EQ(image->GetAttributes()->GetBool(ATTR_NEEDS_DEINTERLACE, &marked), 0);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(Logged(L"CreateTexture2D failed: hr = 0x8007000E", 1));
    EXPECT_TRUE(video.VideoContext().blts.empty());
    EXPECT_LE(OrvaTest::MaxDifference(ReadImage(image.Get()).bytes, OrvaTest::PaintedReference(planes, 32, 16)), kTolerance);

    // Its map fails.
    m_logging.Logger().ClearMessages();
    m_videoPatch->mapResults.push_back(OrvaTest::kRefused);
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    // Reset, because the true left from the first failure would otherwise satisfy the check even
    // if nothing were read.
    marked = false;
    EXPECT_EQ(image->GetAttributes()->GetBool(ATTR_NEEDS_DEINTERLACE, &marked), 0);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(Logged(L"ID3D11DeviceContext::Map failed: hr = 0x80070057", 1));
    EXPECT_TRUE(video.VideoContext().blts.empty());

    // Then it works.
    ASSERT_EQ(Convert(frame.Get(), &image), 0);
    // A deinterlaced image has no such key at all, rather than one set to false.
    EXPECT_FALSE(image->GetAttributes()->HasKey(ATTR_NEEDS_DEINTERLACE));
    // The list is never cleared in this test, so a count of 1 also proves that neither failed
    // attempt reached the processor.
    EXPECT_EQ(video.VideoContext().blts.size(), 1u);
}

using Yv12ConverterFaultsDeathTest = Yv12ConverterFaults;

TEST_F(Yv12ConverterFaultsDeathTest, AnImageOfAnotherSizeIsFatal) {
    auto* device = Impl::OwnObject<Impl::DX11VideoDevice>(m_device.Get());
    ASSERT_NE(device, nullptr);
    // Starting at -1 makes sure that the 0 checked below was written by the constructor.
    int32_t result = -1;
    auto converter = std::make_shared<Impl::YV12FrameConverter>(Impl::LoggerHolder(), device, SIZE{32, 16}, &result);
    EXPECT_EQ(result, 0);
    converter->SetShaderConversion(true);  // no effect on this converter
    ComPtr<IImageFactory> images;
    ASSERT_EQ(OrvaTest::ModuleFactory()->CreateImageFactory(m_device.Get(), m_logging.Attributes(), images.GetAddressOf()), 0);
    GuardedPlanes planes(Layout(AV_FRAME_FORMAT_YUV420P, 32, 16));
    ComPtr<HostVideoFrame> frame = ComPtr<HostVideoFrame>::Attach(HostVideoFrame::CreateOver(planes.Record()));
    ComPtr<IImageFrame> right, wrong;
    ASSERT_EQ(images->CreateImage(32, 16, right.GetAddressOf(), false), 0);
    // The height differs by a single row, so even the smallest mismatch has to be caught, not just
    // an image too small for the picture.
    ASSERT_EQ(images->CreateImage(32, 17, wrong.GetAddressOf(), false), 0);
    // The matching image goes first: it proves that converter and frame work, so the end of the
    // process in the next check can be put down to the size alone.
    EXPECT_EQ(converter->Convert(frame.Get(), right.Get()), 0);
    // The statement runs in a child process, so the test itself goes on afterwards, and the text
    // is matched against what the child wrote to its error output.
    EXPECT_DEATH(converter->Convert(frame.Get(), wrong.Get()), "OnFatalError: YV12FrameConverter");
}

}  // namespace
