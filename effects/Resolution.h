// Doubles the width and height of a picture with a small fixed network: four
// branches convolve the input with mirror images of one 7 x 7 kernel,
// centred on every texel corner, all in one draw; the composition takes
// every output pixel from its nearest corner, in the branch whose kernel
// leans towards the pixel (by its column and row parity). A member of the
// presenter, which serialises every call under its lock.
#pragma once

#include <d3d11.h>

#include <array>
#include <cstdint>

#include "effects/ResolutionModel.h"
#include "effects/ScreenQuad.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class Resolution {
public:
    explicit Resolution(LoggerHolder logger);
    Resolution(const Resolution&) = delete;
    Resolution& operator=(const Resolution&) = delete;
    ~Resolution();

    // Ready for input pictures of width x height on `device` (null keeps the
    // device of the last call). A different device loads the programs again.
    // ERR_INVALID_ARGUMENT for a size below 1 (nothing changes); after any
    // other failure the stage is ready for no size (GetSize gives 0 x 0).
    int32_t Init(ID3D11Device* device, int32_t width, int32_t height);
    // The size of the last successful Init; 0 x 0 before.
    SIZE GetSize() const { return SIZE{m_width, m_height}; }
    // The device of the last Init (no reference added).
    ID3D11Device* Device() const { return m_gpu.device.Get(); }

    // Draws the doubled `source` (W x H, B8G8R8A8) into `target` (2W x 2H,
    // render target). The render target bound before is bound again after.
    void Process(ID3D11Texture2D* source, ID3D11Texture2D* target);

    // Drops every object made on the device (a lost device); the next Init
    // starts afresh.
    void ReleaseDeviceObjects();

private:
    int32_t LoadPixleShaders();
    int32_t SetModel();
    int32_t CreateImages();
    void ReleaseImages();

    // The branch images with their views, made once per Init.
    struct BranchImages {
        ComPtr<ID3D11ShaderResourceView> views;
        std::array<ComPtr<ID3D11RenderTargetView>, 2 * ResolutionModel::kBranches> targets;
        ComPtr<ID3D11Texture2D> images;
    };
    // Everything made on the device, in the order it is let go; released by
    // assigning an empty one.
    struct DeviceObjects {
        // Written by the set-up as always; the composition finds its pixels by
        // position and reads no constants.
        ComPtr<ID3D11Buffer> compositionConstants;
        // Each branch's kernel; the convolution reads branch 0's (the listed
        // kernel) and forms the mirrored ones from it.
        std::array<ComPtr<ID3D11Buffer>, ResolutionModel::kBranches> branchConstants;
        // The convolved picture at every texel corner, two corners of a row
        // to a pixel ((W + 2) div 2 x (H + 1)): one slice per branch for the
        // even corners, one for the odd ones, with a target view per slice and
        // one view of all of them for the composition.
        BranchImages images;
        ComPtr<ID3D11PixelShader> compositor;
        ComPtr<ID3D11PixelShader> convolution;
        // Loaded with the others as the set-up always has; no pass draws with
        // it since the branches are no longer doubled on their own.
        ComPtr<ID3D11PixelShader> textureMap;
        ComPtr<ID3D11DeviceContext> context;
        ComPtr<ID3D11Device> device;
    };

    static constexpr int kSlices = 2 * ResolutionModel::kBranches;
    DeviceObjects m_gpu;
    ScreenQuad m_screenQuad;
    int32_t m_width = 0;
    int32_t m_height = 0;
    LoggerHolder m_logger;
};

}  // namespace OrvaMediaAPI::Impl
