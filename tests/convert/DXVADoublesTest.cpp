// The planar surfaces of the video doubles behave as the converters expect
// of NV12 textures: a staging surface maps with the driver's layout, copies
// move the planes, and what a driver would refuse is refused.
#include <gtest/gtest.h>

#include "tests/convert/DXVAFixture.h"
#include "tests/support/PlanarSurfaceDouble.h"

namespace {

using OrvaMediaAPI::Impl::ComPtr;
using OrvaTest::PlanarSurfaceDouble;

TEST(DXVADoubles, StagingSurfacesMapWithTheDriverLayoutAndCopyIntoDefaultOnes) {
    OrvaTest::DXVAFixture f;
    ASSERT_TRUE(f.Ready());
    CD3D11_TEXTURE2D_DESC stagingDesc(DXGI_FORMAT_NV12, 36, 10, 1, 1, 0, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_WRITE);
    ComPtr<ID3D11Texture2D> staging;
    ASSERT_EQ(f.D3D()->CreateTexture2D(&stagingDesc, nullptr, staging.GetAddressOf()), S_OK);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_EQ(f.Context()->Map(staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
    EXPECT_EQ(mapped.RowPitch, 64u) << "padded like a driver's";
    auto* bytes = static_cast<uint8_t*>(mapped.pData);
    bytes[3 * mapped.RowPitch + 5] = 77;                    // luma (5, 3)
    bytes[(10 + 2) * mapped.RowPitch + 2 * 4] = 33;         // U of chroma (4, 2)
    bytes[(10 + 2) * mapped.RowPitch + 2 * 4 + 1] = 44;     // V of chroma (4, 2)
    f.Context()->Unmap(staging.Get(), 0);

    CD3D11_TEXTURE2D_DESC defaultDesc(DXGI_FORMAT_NV12, 36, 10, 1, 1, 0);
    ComPtr<ID3D11Texture2D> target;
    ASSERT_EQ(f.D3D()->CreateTexture2D(&defaultDesc, nullptr, target.GetAddressOf()), S_OK);
    f.Context()->CopyResource(target.Get(), staging.Get());
    PlanarSurfaceDouble* copy = PlanarSurfaceDouble::From(target.Get());
    EXPECT_EQ(copy->Luma(0, 5, 3), 77);
    EXPECT_EQ(copy->Chroma(0, 4, 2, 0), 33);
    EXPECT_EQ(copy->Chroma(0, 4, 2, 1), 44);
    EXPECT_EQ(f.patch->rejectedCopies, 0);

    // What a driver refuses.
    D3D11_MAPPED_SUBRESOURCE none = {};
    EXPECT_EQ(f.Context()->Map(target.Get(), 0, D3D11_MAP_WRITE, 0, &none), E_INVALIDARG) << "no CPU access";
    CD3D11_TEXTURE2D_DESC odd(DXGI_FORMAT_NV12, 35, 10, 1, 1, 0);
    ComPtr<ID3D11Texture2D> refused;
    EXPECT_EQ(f.D3D()->CreateTexture2D(&odd, nullptr, refused.GetAddressOf()), E_INVALIDARG) << "odd width";
    auto rgb = f.Image(36, 10);
    ComPtr<ID3D11Texture2D> rgbTexture;
    rgb->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(rgbTexture.GetAddressOf()));
    f.Context()->CopyResource(target.Get(), rgbTexture.Get());
    EXPECT_EQ(f.patch->rejectedCopies, 1) << "between a surface and a real texture";
    D3D11_BOX outside = {0, 0, 0, 36, 12, 1};
    f.Context()->CopySubresourceRegion(target.Get(), 0, 0, 0, 0, staging.Get(), 0, &outside);
    EXPECT_EQ(f.patch->rejectedCopies, 2) << "a region beyond the source";

    // Scripted failures come in order.
    f.patch->surfaceResults = {E_OUTOFMEMORY};
    EXPECT_EQ(f.D3D()->CreateTexture2D(&defaultDesc, nullptr, refused.GetAddressOf()), E_OUTOFMEMORY);
    EXPECT_EQ(f.D3D()->CreateTexture2D(&defaultDesc, nullptr, refused.ReleaseAndGetAddressOf()), S_OK);
    f.patch->mapResults = {E_FAIL};
    EXPECT_EQ(f.Context()->Map(staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), E_FAIL);
}

}  // namespace
