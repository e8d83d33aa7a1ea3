// Capture of a canvas as a bitmap file in a host memory buffer: the texture
// is read back and encoded; an HDR10 texture is tone-mapped into an 8-bit
// copy first. Holds the programs of that tone mapping, made on first need,
// and the encoder with its readback copy. Used under the canvas chain's lock.
#pragma once

#include <d3d11.h>

#include "IImageFrame.h"
#include "IMemoryBuffer.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"
#include "output/BmpEncoder.h"

namespace OrvaMediaAPI::Impl {

class CanvasCapture {
public:
    explicit CanvasCapture(const LoggerHolder& logger) : m_logger(logger) {}

    // `texture` is a canvas's target on `device`; `factory` may be null.
    int32_t Capture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture,
                    OrvaPlayer::Common::IMemoryBufferFactory* factory, OrvaPlayer::Common::IMemoryBuffer** image);
    // Drops the programs and the readback copy (device loss).
    void ReleaseDeviceObjects();

private:
    // An 8-bit copy of an HDR10 texture.
    int32_t ToneMappedCopy(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture,
                           ComPtr<ID3D11Texture2D>* copy);
    int32_t HDRtoSDR(ID3D11Device* device, ID3D11DeviceContext* context, IImageFrame* source, IImageFrame* target);
    int32_t LoadVertexShader(ID3D11Device* device);
    int32_t LoadHDRtoSDRPixelShader(ID3D11Device* device);

    const LoggerHolder& m_logger;
    // The programs, in the order they are let go; released by assigning an
    // empty one.
    struct DeviceObjects {
        ComPtr<ID3D11PixelShader> hdr2SdrShader;
        ComPtr<ID3D11VertexShader> vertexShader;
        ComPtr<ID3D11InputLayout> inputLayout;
    };
    DeviceObjects m_gpu;
    BmpEncoder m_encoder;
};

}  // namespace OrvaMediaAPI::Impl
