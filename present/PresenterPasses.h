// The two passes that may replace the picture before the presenter places
// it: HDR10 <-> SDR conversion for a canvas of the other kind, and line
// blending for a frame left interlaced. Each draws from a source frame into
// a target frame; the three programs are made on first use. Used under the
// presenter's lock.
#pragma once

#include <d3d11.h>

#include "IImageFrame.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"
#include "present/PresenterDevice.h"

namespace OrvaMediaAPI::Impl {

class PresenterPasses {
public:
    PresenterPasses(const LoggerHolder& logger, const PresenterDevice& device) : m_logger(logger), m_device(device) {}

    // HDR10 source into a B8G8R8A8 target (HDR2SDRPS), or B8G8R8A8 into
    // R10G10B10A2 (SDR2HDRPS). A negative result leaves the target unwritten.
    int32_t HdrAndSdrTransformation(IImageFrame* source, IImageFrame* target);
    // B8G8R8A8 to B8G8R8A8 or R10G10B10A2 to R10G10B10A2: line pairs
    // blended into a half-height intermediate, then stretched back over the
    // target.
    int32_t InverseTelecine(IImageFrame* source, IImageFrame* target);

    // Drops the programs and the intermediate (device loss).
    void ReleaseDeviceObjects();

private:
    int32_t LoadSDRtoHDRPixelShader();
    int32_t LoadHdrToSdrPixelShader();
    int32_t LoadInverseTelecinePixelShader();

    const LoggerHolder& m_logger;
    const PresenterDevice& m_device;
    // Everything made on the device, in the order it is let go; released by
    // assigning an empty one.
    struct DeviceObjects {
        ComPtr<IImageFrame> intermediate;  // half-height picture of the deinterlacing
        ComPtr<ID3D11PixelShader> sdrToHdrPS;
        ComPtr<ID3D11PixelShader> inverseTelecinePS;
        ComPtr<ID3D11PixelShader> hdrToSdrPS;
    };

    DeviceObjects m_gpu;
};

}  // namespace OrvaMediaAPI::Impl
