// Pixelates host-given rectangles of the picture. The areas are kept in
// pixels of the picture as the viewer sees it, relative to its top-left
// corner in the canvas (the reference rectangle), and follow the picture when
// it is resized. Process maps them into the frames it works on, which may be
// turned, mirrored or cropped on their way to the canvas, and runs one
// full-frame pass per area, alternating between the two frames: the
// newest picture lies in the target after an odd number of areas, in the
// source after an even one. A member of the presenter, called under its lock.
#pragma once

#include <d3d11.h>

#include <cstdint>
#include <vector>

#include "IImageFrame.h"
#include "effects/MosaicConstants.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

// Where the reference rectangle lies in the frames Process works on, in
// their texture coordinates: `origin` at its top-left corner, `across` the
// step over its whole width, `down` over its whole height. The default is a
// frame shown upright and uncropped in the reference rectangle.
struct AreaPlacement {
    float originU = 0.0f, originV = 0.0f;
    float acrossU = 1.0f, acrossV = 0.0f;
    float downU = 0.0f, downV = 1.0f;
};

class DX11MosaicArea {
public:
    explicit DX11MosaicArea(LoggerHolder logger);
    DX11MosaicArea(const DX11MosaicArea&) = delete;
    DX11MosaicArea& operator=(const DX11MosaicArea&) = delete;
    ~DX11MosaicArea();

    // ERR_NO_DEVICE for a null device. A device other than the held one
    // (after a reset) drops everything made on the old one first. Cheap once
    // initialised.
    int32_t Initialize(ID3D11Device* device);

    // A rectangle in canvas coordinates, clipped to the picture.
    void AddArea(const RECT& area);
    void ClearAreas() { m_areas.clear(); }
    // The picture's rectangle in the canvas; a change of its size rescales
    // the areas.
    void SetReferenceRect(const RECT& reference);

    size_t AreaCount() const { return m_areas.size(); }
    const std::vector<RECT>& Areas() const { return m_areas; }
    RECT ReferenceRect() const { return m_reference; }

    // One pass per area between two frames of equal size; each area covers
    // at least the frame pixels that reach its rectangle of the canvas.
    int32_t Process(IImageFrame* source, IImageFrame* target, const AreaPlacement& placement = AreaPlacement());

    // Drops every object made on the device (a lost device); the areas stay.
    void ReleaseDeviceObjects();

private:
    int32_t _Process(IImageFrame* from, IImageFrame* to);

    // Everything made on the device, in the order it is let go; released by
    // assigning an empty one.
    struct DeviceObjects {
        ComPtr<ID3D11DeviceContext> context;
        ComPtr<ID3D11Device> device;
        ComPtr<ID3D11InputLayout> inputLayout;
        ComPtr<ID3D11Buffer> vertexBuffer;
        ComPtr<ID3D11Buffer> constantBuffer;
        ComPtr<ID3D11VertexShader> vertexShader;
        ComPtr<ID3D11PixelShader> pixelShader;
    };

    DeviceObjects m_gpu;
    bool m_initialized = false;
    LoggerHolder m_logger;
    std::vector<RECT> m_areas;
    RECT m_reference{0, 0, 0, 0};
    // The texture-coordinate corner the vertex buffer was made for: the quad
    // is made again only when it changes.
    float m_quadU = 0.0f;
    float m_quadV = 0.0f;
};

}  // namespace OrvaMediaAPI::Impl
