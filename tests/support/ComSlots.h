// Table slots of the platform's COM interfaces that tests patch to inject
// faults (see VtablePatch). One place for the numbers, each counted from
// IUnknown's QueryInterface = 0 as the interface headers declare them.
#pragma once

#include <cstddef>

namespace OrvaTest::Slots {

constexpr size_t kQueryInterface = 0;

namespace Device {  // ID3D11Device
constexpr size_t kCreateBuffer = 3;
constexpr size_t kCreateTexture2D = 5;
constexpr size_t kCreateShaderResourceView = 7;
constexpr size_t kCreateRenderTargetView = 9;
constexpr size_t kCreateInputLayout = 11;
constexpr size_t kCreateVertexShader = 12;
constexpr size_t kCreatePixelShader = 15;
constexpr size_t kCreateBlendState = 20;
constexpr size_t kCheckFormatSupport = 29;
constexpr size_t kGetImmediateContext = 40;
}  // namespace Device

namespace Context {  // ID3D11DeviceContext
constexpr size_t kDraw = 13;
constexpr size_t kMap = 14;
constexpr size_t kUnmap = 15;
constexpr size_t kCopySubresourceRegion = 46;
constexpr size_t kCopyResource = 47;
constexpr size_t kClearRenderTargetView = 50;
}  // namespace Context

namespace Multithread {  // ID3D10Multithread
constexpr size_t kEnter = 3;
constexpr size_t kLeave = 4;
}  // namespace Multithread

namespace Dxgi {
constexpr size_t kObjectGetParent = 6;         // IDXGIObject
constexpr size_t kDeviceGetAdapter = 7;        // IDXGIDevice
constexpr size_t kAdapterEnumOutputs = 7;      // IDXGIAdapter
constexpr size_t kAdapterGetDesc = 8;          // IDXGIAdapter
constexpr size_t kSwapChainPresent = 8;        // IDXGISwapChain
constexpr size_t kSwapChainGetBuffer = 9;      // IDXGISwapChain
constexpr size_t kSwapChainResizeBuffers = 13;  // IDXGISwapChain
constexpr size_t kFactoryMakeWindowAssociation = 8;    // IDXGIFactory
constexpr size_t kFactoryCreateSwapChainForHwnd = 15;  // IDXGIFactory2
constexpr size_t kOutputGetDesc1 = 27;         // IDXGIOutput6
}  // namespace Dxgi

namespace Host {
constexpr size_t kVideoDeviceGetService = 5;            // IVideoDevice
constexpr size_t kBufferFactoryCreateBufferWithData = 5;  // IMemoryBufferFactory
}  // namespace Host

}  // namespace OrvaTest::Slots
