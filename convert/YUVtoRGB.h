// Draws one planar YUV picture from system memory into a render target: the
// three planes go into single-channel dynamic textures (kept for every frame
// of the painter's size) and one quad with YUV2RGBPS converts YUV to RGB
// with the stream's colour (BT.601 limited range, centred chroma unless
// told otherwise). The painters (YUV420PPaint, YUV422PPaint,
// YUV444PPaint) differ only in their chroma plane size.
#pragma once

#include <d3d11.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "DecoderFrameRecord.h"
#include "convert/ColorDescription.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"
#include "frame/QuadDrawer.h"
#include "image/PictureSource.h"

namespace OrvaMediaAPI::Impl {

// One plane of the frame as far as it may be read: `rows` rows of `rowBytes`
// bytes, row r at data + r * pitch (pitch negative for a bottom-up plane).
struct PlaneSource {
    const uint8_t* data = nullptr;
    ptrdiff_t pitch = 0;
    int32_t rows = 0;
    int32_t rowBytes = 0;
};
using PlanarSource = std::array<PlaneSource, 3>;

// The parts of a planar frame's planes that may be read, from its record:
// rows and row bytes follow the format's subsampling, each plane is read
// with its own pitch, and a row is never taken wider than that pitch.
PlanarSource PlanarSourceOf(const AVFrame& record);

class YUVtoRGB : public PictureSource {
public:
    enum Plane { TEXTURE_Y = 0, TEXTURE_U = 1, TEXTURE_V = 2 };

    YUVtoRGB(const YUVtoRGB&) = delete;
    YUVtoRGB& operator=(const YUVtoRGB&) = delete;

    // Makes every GPU resource for a W x H picture. 0 or ERR_CREATE_RESOURCE.
    int32_t AllocResource(ID3D11Device* device, int32_t width, int32_t height);
    // Whether every resource exists; a painter that lacks one draws nothing.
    bool Ready() const;
    // The stream's colour; its constants reach the program with the next
    // draw, once per change. The painter's own bit depth stays.
    void SetColor(const ColorDescription& color);

    // Uploads the planes and draws the picture into `target` (whose binding
    // is restored afterwards). Reads only what `planes` describes; texture
    // rows or row parts the frame does not cover are filled with black.
    // Call under the device's multithread lock. The result of the last map.
    int32_t DrawImage(const PlanarSource& planes, ID3D11RenderTargetView* target);

    // DrawImage's two halves: the planes (and changed constants) go up once,
    // then the picture is drawn from them as often as asked, through any
    // quad (a frame that keeps its planes). Call both under the device's
    // multithread lock.
    int32_t Upload(const PlanarSource& planes);
    int32_t Draw(const Quad& quad, ID3D11RenderTargetView* target, const D3D11_VIEWPORT& viewport,
                 ID3D11BlendState* blend) override;

protected:
    YUVtoRGB(int32_t bits, const LoggerHolder& logger, const ColorDescription& color);
    ~YUVtoRGB() = default;

    // What each painter sets before AllocResource: the corner texture
    // coordinates and the luma and chroma plane sizes.
    void SetGeometry(int32_t width, int32_t height, int32_t chromaWidth, int32_t chromaHeight);

    float m_texcoord[4][2] = {};
    int32_t m_lumaSize[2] = {};
    int32_t m_chromaSize[2] = {};

private:
    int32_t CreatePlane(Plane plane, int32_t width, int32_t height);
    int32_t UploadPlane(int plane, const PlaneSource& source);
    QuadPass Pass(ID3D11RenderTargetView* target) const;

    ComPtr<ID3D11Device> m_spDevice;
    ComPtr<ID3D11DeviceContext> m_spContext;
    ComPtr<ID3D11Buffer> m_spVertexBuffer;
    // The quad of Draw, rewritten with discard for each draw.
    ComPtr<ID3D11Buffer> m_spQuadVertices;
    ComPtr<ID3D11InputLayout> m_spInputLayout;
    D3D11_VIEWPORT m_viewport = {};
    ComPtr<ID3D11VertexShader> m_spVertexShader;
    ComPtr<ID3D11PixelShader> m_spPixelShader;
    ComPtr<ID3D11Buffer> m_spConstants;
    ColorDescription m_color;
    bool m_constantsWritten = false;
    ComPtr<ID3D11Texture2D> m_spTexture[3];
    ComPtr<ID3D11ShaderResourceView> m_spView[3];
    ID3D11ShaderResourceView* m_viewSet[3] = {};  // m_spView's, as a draw binds them
    float m_position[4][3] = {};
    int32_t m_planeWidth[3] = {};
    int32_t m_planeHeight[3] = {};
    int32_t m_bits;
    LoggerHolder m_logger;
};

// The quad's vertex: position, then the same texture coordinate three times
// (the pixel program declares three; only the first is in the input layout).
struct PainterVertex {
    float position[3];
    float texcoord[3][2];
};
static_assert(sizeof(PainterVertex) == 36, "36-byte vertices");
static_assert(offsetof(PainterVertex, texcoord) == 12, "first texture coordinate at byte 12");

}  // namespace OrvaMediaAPI::Impl
