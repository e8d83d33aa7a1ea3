// The host-side media type and decoded frames that the conversion tests and
// the demo drive the module with.
#include <gtest/gtest.h>

#include <cstring>

#include "MediaTypeRecords.h"
#include "OrvaAttributeKeys.h"
#include "OrvaResultCodes.h"
#include "host/objects/HostMediaType.h"
#include "host/objects/HostVideoFrame.h"
#include "tests/support/D3DTestDevice.h"

namespace {

using namespace OrvaMediaAPI;
using OrvaMediaAPI::Impl::ComPtr;
using OrvaPlayer::Host::HostMediaType;
using OrvaPlayer::Host::HostVideoFrame;
using OrvaPlayer::Host::VideoFormatBlock;

struct BlockCase {
    VideoFormatBlock block;
    GUID formattype;
    uint32_t size;
    // Where the BITMAPINFOHEADER starts within the block. It takes 40 bytes, so VideoInfo ends at
    // 48 + 40 = 88 and VideoInfo2 at 72 + 40 = 112; Mpeg2Video has 24 more bytes after it.
    size_t headerOffset;
};

TEST(HostFrameObjects, MediaTypeCarriesARealFormatBlock) {
    const BlockCase cases[] = {
        {VideoFormatBlock::VideoInfo, FORMAT_VideoInfo, 88, 48},
        {VideoFormatBlock::VideoInfo2, FORMAT_VideoInfo2, 112, 72},
        {VideoFormatBlock::Mpeg2Video, FORMAT_MPEG2Video, 136, 72},
    };
    for (const BlockCase& c : cases) {
        // A negative height marks a top-down picture, and the sign has to reach the header
        // unchanged.
        HostMediaType* type = HostMediaType::Create(MEDIASUBTYPE_NV12, c.block, 1920, -1080, BI_COMPRESSION_DxVA);
        const AM_MEDIA_TYPE* record = type->GetAMMediaType();
        EXPECT_TRUE(IsEqualGUID(record->subtype, MEDIASUBTYPE_NV12));
        EXPECT_TRUE(IsEqualGUID(record->formattype, c.formattype));
        EXPECT_EQ(record->cbFormat, c.size);
        ASSERT_NE(record->pbFormat, nullptr);
        BITMAPINFOHEADER header = {};
        // Copying out avoids assuming that the byte block is aligned for the structure.
        std::memcpy(&header, record->pbFormat + c.headerOffset, sizeof(header));
        EXPECT_EQ(header.biWidth, 1920);
        EXPECT_EQ(header.biHeight, -1080);
        EXPECT_EQ(header.biCompression, BI_COMPRESSION_DxVA);
        // Counts the single GetAMMediaType call above; another call before this line would change
        // the number.
        EXPECT_EQ(type->RecordRequests(), 1u);

        EXPECT_FALSE(type->HasKey(ATTR_ROTATION));
        EXPECT_EQ(type->SetUINT32(ATTR_ROTATION, 3), 0);
        uint32_t rotation = 0;
        EXPECT_EQ(type->GetUINT32(ATTR_ROTATION, &rotation), 0);
        EXPECT_EQ(rotation, 3u);
        // Zero shows that the test held the only reference and that none of the calls above kept
        // one.
        EXPECT_EQ(type->Release(), 0u);
    }

    HostMediaType* raw = HostMediaType::CreateRaw(MEDIASUBTYPE_YV12, FORMAT_VideoInfo, {});
    EXPECT_EQ(raw->GetAMMediaType()->pbFormat, nullptr);
    EXPECT_EQ(raw->GetAMMediaType()->cbFormat, 0u);
    // With no format block there is no header to point at, so the answer has to be null.
    EXPECT_EQ(raw->BitmapHeader(), nullptr);
    raw->Release();
}

struct PlaneCase {
    int32_t format;
    int32_t width, height;
    int32_t lumaPitch;  // 0: the default
    int32_t pitch[3];
    int32_t rows[3];
    // Bytes of a row that hold samples, without the padding the pitch adds.
    int32_t rowBytes[3];
};

TEST(HostFrameObjects, PlanarFramesOwnTheirPlanes) {
    // Odd sizes round up when halved for chroma: 1919 x 1079 gives 960 x 540. Default luma pitches
    // are the row bytes rounded up to a multiple of 64, so 33 ten-bit samples take 66 bytes and
    // get 128. Chroma pitches are half the luma pitch where the width is halved, except in the
    // last case: half of 66 is 33, but 17 samples need 34.
    const PlaneCase cases[] = {
        {AV_FRAME_FORMAT_YUV420P, 1919, 1079, 0, {1920, 960, 960}, {1079, 540, 540}, {1919, 960, 960}},
        {AV_FRAME_FORMAT_YUV422P, 33, 7, 0, {64, 32, 32}, {7, 7, 7}, {33, 17, 17}},
        {AV_FRAME_FORMAT_YUV444P, 33, 7, 0, {64, 64, 64}, {7, 7, 7}, {33, 33, 33}},
        {AV_FRAME_FORMAT_YUV420P10LE, 33, 7, 0, {128, 64, 64}, {7, 4, 4}, {66, 34, 34}},
        {AV_FRAME_FORMAT_BGRA, 33, 7, 0, {192, 0, 0}, {7, 0, 0}, {132, 0, 0}},
        {AV_FRAME_FORMAT_YUV420P, 1920, 1080, 2048, {2048, 1024, 1024}, {1080, 540, 540}, {1920, 960, 960}},
        // Tightly packed odd-width 10-bit luma: half its pitch would cut a chroma row short.
        {AV_FRAME_FORMAT_YUV420P10LE, 33, 7, 66, {66, 34, 34}, {7, 4, 4}, {66, 34, 34}},
    };
    for (const PlaneCase& c : cases) {
        HostVideoFrame* frame = HostVideoFrame::CreatePlanar(c.format, c.width, c.height, c.lumaPitch);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(frame->Pitch(i), c.pitch[i]) << c.format << " plane " << i;
            EXPECT_EQ(frame->PlaneRows(i), c.rows[i]) << c.format << " plane " << i;
            EXPECT_EQ(frame->PlaneRowBytes(i), c.rowBytes[i]) << c.format << " plane " << i;
            // The size counts full pitches, including the padding of the last row.
            EXPECT_EQ(frame->PlaneBytes(i), static_cast<size_t>(c.pitch[i]) * c.rows[i]);
            // BGRA has one plane, so planes 1 and 2 must be null exactly where the expected pitch
            // is 0.
            EXPECT_EQ(frame->Plane(i) != nullptr, c.pitch[i] != 0);
        }
        frame->Release();
    }
}

TEST(HostFrameObjects, FramesAnswerTheDecodedFrameInterface) {
    HostVideoFrame* frame = HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, 4, 4);
    frame->SetFrameStamp(77);
    Hdr10MetaData metaData = {};
    metaData.valid = 1;
    metaData.maxCLL = 1000;
    frame->SetHdr10MetaData(metaData);
    IVideoFrame* video = frame;
    EXPECT_EQ(video->GetFrameStamp(), 77u);
    EXPECT_EQ(video->GetHDR10MetaData().maxCLL, 1000);

    ComPtr<IDecodedFrame> decoded;
    ASSERT_EQ(video->QueryInterface(IID_IDecodedFrame, reinterpret_cast<void**>(decoded.GetAddressOf())), S_OK);
    AVFrame* record = nullptr;
    EXPECT_EQ(decoded->GetAVFrame(&record), 0);
    // The record is the frame's own and not a copy, so changes made through Record() are seen by
    // whoever asks for it.
    EXPECT_EQ(record, &frame->Record());
    frame->SetRecordFailure(ERR_FAILED);
    EXPECT_EQ(decoded->GetAVFrame(&record), ERR_FAILED);
    // Gives back the reference taken by QueryInterface; otherwise the final Release could not
    // return 0.
    decoded = nullptr;

    frame->SetOffersDecodedFrame(false);
    // Starts as a non-null value, so the null check below proves that a refused query clears the
    // pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(video->QueryInterface(IID_IDecodedFrame, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(frame->Release(), 0u);
}

TEST(HostFrameObjects, TextureFramesNameTheirTextureAndSlice) {
    OrvaTest::D3DTestDevice gpu;
    ASSERT_TRUE(gpu.Valid());
    ComPtr<ID3D11Texture2D> texture = gpu.CreateTexture(8, 8, DXGI_FORMAT_B8G8R8A8_UNORM, nullptr);
    ASSERT_TRUE(texture);
    // The frame height of 6 differs from the texture's 8, so the checks show that the record takes
    // the size it was given.
    HostVideoFrame* frame = HostVideoFrame::CreateTexture(texture.Get(), 3, 8, 6);
    const AVFrame& record = frame->Record();
    EXPECT_EQ(record.format, AV_FRAME_FORMAT_D3D11);
    EXPECT_EQ(record.data[0], reinterpret_cast<uint8_t*>(texture.Get()));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record.data[1]), 3u);
    EXPECT_EQ(record.width, 8);
    EXPECT_EQ(record.height, 6);
    frame->Release();
}

TEST(HostFrameObjects, FillFromBgraWritesLimitedRangeCodes) {
    // White, black, red, and a mid grey, one per 2x2 block.
    const uint32_t pixels[2 * 8] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFF0000, 0xFFFF0000, 0xFF808080, 0xFF808080,
                                    0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFF0000, 0xFFFF0000, 0xFF808080, 0xFF808080};
    // Each chroma sample covers one 2 x 2 block, so red is at luma column 4 and chroma column 2.
    // Its luma is 16 + 0.299 * 219, about 81, and its V is 128 + 112 = 240.
    HostVideoFrame* frame = HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P, 8, 2);
    frame->FillFromBgra(pixels, 8 * 4);
    EXPECT_EQ(frame->Plane(0)[0], 235);
    EXPECT_EQ(frame->Plane(0)[2], 16);
    EXPECT_EQ(frame->Plane(0)[4], 81);
    EXPECT_EQ(frame->Plane(1)[0], 128);
    EXPECT_EQ(frame->Plane(2)[0], 128);
    EXPECT_EQ(frame->Plane(1)[2], 90);
    EXPECT_EQ(frame->Plane(2)[2], 240);
    frame->Release();

    HostVideoFrame* tenBit = HostVideoFrame::CreatePlanar(AV_FRAME_FORMAT_YUV420P10LE, 8, 2);
    tenBit->FillFromBgra(pixels, 8 * 4);
    const uint8_t* luma = tenBit->Plane(0);
    // Samples are two bytes, low byte first, with the code in the low bits. Bytes 4 and 5 are
    // therefore sample 2, the black block, and the codes are the 8-bit ones times 4: 235 becomes
    // 940 and 16 becomes 64.
    EXPECT_EQ(luma[0] | (luma[1] << 8), 940);
    EXPECT_EQ(luma[4] | (luma[5] << 8), 64);
    tenBit->Release();
}

}  // namespace
