// The video doubles behave as the converters expect of NV12 textures and of
// the video processor: a staging surface maps with the driver's layout,
// copies move the planes, and what a driver would refuse is refused.
#include <gtest/gtest.h>

#include "tests/convert/DXVAFixture.h"
#include "tests/support/PlanarSurfaceDouble.h"

namespace {

using OrvaMediaAPI::Impl::ComPtr;
using OrvaTest::PlanarSurfaceDouble;

// Bytes are written through a mapped staging texture, copied to a default one and read back
// through the double, so the layout seen by Map and the one behind Luma and Chroma must agree. The
// refusals that follow reuse the same two textures, and the rejected-copy count carries on from
// one step to the next.
TEST(DXVADoubles, StagingSurfacesMapWithTheDriverLayoutAndCopyIntoDefaultOnes) {
    OrvaTest::DXVAFixture f;
    ASSERT_TRUE(f.Ready());
    CD3D11_TEXTURE2D_DESC stagingDesc(DXGI_FORMAT_NV12, 36, 10, 1, 1, 0, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_WRITE);
    ComPtr<ID3D11Texture2D> staging;
    ASSERT_EQ(f.D3D()->CreateTexture2D(&stagingDesc, nullptr, staging.GetAddressOf()), S_OK);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_EQ(f.Context()->Map(staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
    // The 36-byte luma row is padded to 64, so code that steps by width instead of RowPitch lands
    // on the wrong row.
    EXPECT_EQ(mapped.RowPitch, 64u) << "padded like a driver's";
    auto* bytes = static_cast<uint8_t*>(mapped.pData);
    // Byte 3 * 64 + 5 = 197; stepping by the width would give 113, which is still in row 1.
    bytes[3 * mapped.RowPitch + 5] = 77;                    // luma (5, 3)
    // The interleaved UV plane starts after the 10 luma rows and uses the same pitch. Chroma row 2
    // is therefore row 12, and sample 4 starts at byte 8 because each UV pair takes two bytes: 12
    // * 64 + 8 = 776, with V at 777.
    bytes[(10 + 2) * mapped.RowPitch + 2 * 4] = 33;         // U of chroma (4, 2)
    bytes[(10 + 2) * mapped.RowPitch + 2 * 4 + 1] = 44;     // V of chroma (4, 2)
    // Direct3D 11 wants a subresource unmapped before the context copies from it.
    f.Context()->Unmap(staging.Get(), 0);

    CD3D11_TEXTURE2D_DESC defaultDesc(DXGI_FORMAT_NV12, 36, 10, 1, 1, 0);
    ComPtr<ID3D11Texture2D> target;
    ASSERT_EQ(f.D3D()->CreateTexture2D(&defaultDesc, nullptr, target.GetAddressOf()), S_OK);
    f.Context()->CopyResource(target.Get(), staging.Get());
    PlanarSurfaceDouble* copy = PlanarSurfaceDouble::From(target.Get());
    EXPECT_EQ(copy->Luma(0, 5, 3), 77);
    EXPECT_EQ(copy->Chroma(0, 4, 2, 0), 33);
    EXPECT_EQ(copy->Chroma(0, 4, 2, 1), 44);
    // CopyResource returns nothing, so this counter is how the test tells a refused copy from an
    // accepted one.
    EXPECT_EQ(f.patch->rejectedCopies, 0);

    // What a driver refuses.
    D3D11_MAPPED_SUBRESOURCE none = {};
    EXPECT_EQ(f.Context()->Map(target.Get(), 0, D3D11_MAP_WRITE, 0, &none), E_INVALIDARG) << "no CPU access";
    // NV12 shares one chroma sample between two luma columns, so the width must be even; 35 is
    // not.
    CD3D11_TEXTURE2D_DESC odd(DXGI_FORMAT_NV12, 35, 10, 1, 1, 0);
    ComPtr<ID3D11Texture2D> refused;
    EXPECT_EQ(f.D3D()->CreateTexture2D(&odd, nullptr, refused.GetAddressOf()), E_INVALIDARG) << "odd width";
    // The size matches the target's 36x10, so a size mismatch cannot be the reason for the
    // refusal.
    auto rgb = f.Image(36, 10);
    ComPtr<ID3D11Texture2D> rgbTexture;
    rgb->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(rgbTexture.GetAddressOf()));
    f.Context()->CopyResource(target.Get(), rgbTexture.Get());
    EXPECT_EQ(f.patch->rejectedCopies, 1) << "between a surface and a real texture";
    // The fields run left, top, front, right, bottom, back. Bottom 12 passes the 10 rows of the
    // source while the other edges fit.
    D3D11_BOX outside = {0, 0, 0, 36, 12, 1};
    f.Context()->CopySubresourceRegion(target.Get(), 0, 0, 0, 0, staging.Get(), 0, &outside);
    EXPECT_EQ(f.patch->rejectedCopies, 2) << "a region beyond the source";

    // Scripted failures come in order.
    f.patch->surfaceResults = {E_OUTOFMEMORY};
    // The same description succeeded above, so this failure comes from the script alone.
    EXPECT_EQ(f.D3D()->CreateTexture2D(&defaultDesc, nullptr, refused.GetAddressOf()), E_OUTOFMEMORY);
    // The single scripted result was used up by the previous call, so creation works normally
    // again.
    EXPECT_EQ(f.D3D()->CreateTexture2D(&defaultDesc, nullptr, refused.ReleaseAndGetAddressOf()), S_OK);
    f.patch->mapResults = {E_FAIL};
    // This repeats the Map that succeeded at the start of the test; only the scripted result
    // differs.
    EXPECT_EQ(f.Context()->Map(staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), E_FAIL);
}

}  // namespace

namespace {

// Views, copies and blits a driver refuses or treats specially, so that a
// converter asking for them fails here as it would on a real device.
TEST(DXVADoubles, ViewsCopiesAndBlitsFollowTheDriversRules) {
    OrvaTest::DXVAFixture f;
    ASSERT_TRUE(f.Ready());
    auto surface = f.DecoderSurface(DXGI_FORMAT_NV12, 16, 8, 1);
    auto other = f.DecoderSurface(DXGI_FORMAT_NV12, 16, 8, 1);
    PlanarSurfaceDouble* planes = PlanarSurfaceDouble::From(surface.Get());
    PlanarSurfaceDouble* target = PlanarSurfaceDouble::From(other.Get());

    // 4:2:0 surfaces have one mip; asking for the whole chain (0) or more
    // levels is refused.
    for (UINT mips : {0u, 2u}) {
        SCOPED_TRACE(mips);
        CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_NV12, 16, 8, 1, mips, D3D11_BIND_SHADER_RESOURCE);
        ComPtr<ID3D11Texture2D> refused;
        EXPECT_EQ(f.D3D()->CreateTexture2D(&desc, nullptr, refused.GetAddressOf()), E_INVALIDARG);
    }

    struct PlaneCase {
        const char* name;
        D3D11_SRV_DIMENSION dimension;
        UINT mostDetailed, mips;
        HRESULT result;
    };
    // The surface has only mip 0. A count of UINT(-1) means every mip from the first one on, so it
    // resolves to one, whereas 0 + 2 and 1 + 1 both run past the end.
    const PlaneCase planeCases[] = {
        {"one mip", D3D11_SRV_DIMENSION_TEXTURE2D, 0, 1, S_OK},
        {"all mips", D3D11_SRV_DIMENSION_TEXTURE2D, 0, UINT(-1), S_OK},
        {"no mips", D3D11_SRV_DIMENSION_TEXTURE2D, 0, 0, E_INVALIDARG},
        {"mips beyond", D3D11_SRV_DIMENSION_TEXTURE2D, 0, 2, E_INVALIDARG},
        {"first mip beyond", D3D11_SRV_DIMENSION_TEXTURE2D, 1, 1, E_INVALIDARG},
        {"array view", D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 0, 1, E_INVALIDARG},
    };
    for (const PlaneCase& c : planeCases) {
        SCOPED_TRACE(c.name);
        D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
        // On an NV12 texture an R8 view selects the luma plane.
        desc.Format = DXGI_FORMAT_R8_UNORM;
        desc.ViewDimension = c.dimension;
        // ViewDimension decides which union member is read. In the array case these two writes
        // land on the matching first fields of Texture2DArray, and its slice fields stay zero.
        desc.Texture2D.MostDetailedMip = c.mostDetailed;
        desc.Texture2D.MipLevels = c.mips;
        ComPtr<ID3D11ShaderResourceView> view;
        EXPECT_EQ(f.D3D()->CreateShaderResourceView(surface.Get(), &desc, view.GetAddressOf()), c.result);
    }

    // A box empty in depth copies nothing; one deeper than a 2D texture is
    // dropped.
    target->Fill(0, 20, 128, 128);
    // Front equals back, so the box is empty. That is a valid request with nothing to do, which is
    // why the rejected count must stay at 0.
    const D3D11_BOX flat = {0, 0, 0, 16, 8, 0};
    f.Context()->CopySubresourceRegion(other.Get(), 0, 0, 0, 0, surface.Get(), 0, &flat);
    EXPECT_EQ(f.patch->rejectedCopies, 0);
    const D3D11_BOX deep = {0, 0, 0, 16, 8, 2};
    f.Context()->CopySubresourceRegion(other.Get(), 0, 0, 0, 0, surface.Get(), 0, &deep);
    EXPECT_EQ(f.patch->rejectedCopies, 1);
    // 20 is the luma filled in before both copies, so either copy taking effect could show here.
    EXPECT_EQ(target->Luma(0, 3, 3), 20) << "neither copied";
    // Back = 1 is the full depth of a 2D texture; this control copy shows that depth alone stopped
    // the other two.
    const D3D11_BOX whole = {0, 0, 0, 16, 8, 1};
    f.Context()->CopySubresourceRegion(other.Get(), 0, 0, 0, 0, surface.Get(), 0, &whole);
    EXPECT_EQ(target->Luma(0, 3, 3), planes->Luma(0, 3, 3));

    // Processor views of a mip the texture does not have.
    D3D11_VIDEO_PROCESSOR_CONTENT_DESC content = {};
    content.InputWidth = content.OutputWidth = 16;
    content.InputHeight = content.OutputHeight = 8;
    ComPtr<ID3D11VideoProcessorEnumerator> enumerator;
    // The enumerator comes first because the processor and both kinds of view are created from it.
    ASSERT_EQ(f.video.CreateVideoProcessorEnumerator(&content, enumerator.GetAddressOf()), S_OK);
    ComPtr<ID3D11VideoProcessor> processor;
    ASSERT_EQ(f.video.CreateVideoProcessor(enumerator.Get(), 0, processor.GetAddressOf()), S_OK);
    auto image = f.Image(16, 8);
    ComPtr<ID3D11Texture2D> output;
    image->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(output.GetAddressOf()));
    for (UINT mip : {0u, 1u}) {
        SCOPED_TRACE(mip);
        const HRESULT expected = mip == 0 ? S_OK : E_INVALIDARG;
        // A FourCC of 0 leaves the format to the texture itself; the inner braces hold the mip and
        // the array slice.
        D3D11_VIDEO_PROCESSOR_INPUT_VIEW_DESC inputDesc = {0, D3D11_VPIV_DIMENSION_TEXTURE2D, {mip, 0}};
        ComPtr<ID3D11VideoProcessorInputView> input;
        EXPECT_EQ(f.video.CreateVideoProcessorInputView(surface.Get(), enumerator.Get(), &inputDesc, input.GetAddressOf()),
                  expected);
        D3D11_VIDEO_PROCESSOR_OUTPUT_VIEW_DESC outputDesc = {D3D11_VPOV_DIMENSION_TEXTURE2D, {mip}};
        ComPtr<ID3D11VideoProcessorOutputView> outputView;
        EXPECT_EQ(f.video.CreateVideoProcessorOutputView(output.Get(), enumerator.Get(), &outputDesc,
                                                         outputView.GetAddressOf()),
                  expected);
        // Mip 1 yields no views, so there is nothing to blit with.
        if (FAILED(expected)) continue;

        // A stream that is not enabled is not drawn: the target is background.
        for (BOOL enable : {TRUE, FALSE}) {
            D3D11_VIDEO_PROCESSOR_STREAM stream = {};
            stream.Enable = enable;
            stream.pInputSurface = input.Get();
            ASSERT_EQ(f.video.VideoContext().VideoProcessorBlt(processor.Get(), outputView.Get(), 0, 1, &stream), S_OK);
            const auto pixels = f.Read(image.Get());
            // Luma pixel (3, 3) shares chroma sample (1, 1), since 3 / 2 rounds down to 1. The
            // last Chroma argument picks U (0) or V (1).
            const OrvaTest::Rgba expectedColour =
                enable ? OrvaTest::Bt601(planes->Luma(0, 3, 3), planes->Chroma(0, 1, 1, 0), planes->Chroma(0, 1, 1, 1))
                       : OrvaTest::Rgba{0, 0, 0, 1};
            const OrvaTest::Rgba got = OrvaTest::DecodeB8G8R8A8(pixels.Pixel32(3, 3));
            // The tolerance of two and a half 8-bit steps leaves room for rounding in the
            // conversion and in the stored pixel.
            EXPECT_NEAR(got.r, expectedColour.r, 2.5f / 255.0f) << (enable ? "enabled" : "disabled");
            EXPECT_NEAR(got.g, expectedColour.g, 2.5f / 255.0f) << (enable ? "enabled" : "disabled");
            EXPECT_NEAR(got.b, expectedColour.b, 2.5f / 255.0f) << (enable ? "enabled" : "disabled");
        }
    }
}

}  // namespace
