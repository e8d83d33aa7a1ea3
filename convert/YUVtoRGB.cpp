/*
 * Uploads three-plane YUV pictures into dynamic D3D11 textures and draws them through a quad and
 * pixel program that turn them into RGB. SetGeometry has to run before AllocResource, which builds
 * the vertices, constants and chroma textures from the values set there. A picture then takes one
 * of two routes: DrawImage uploads and draws over the whole target, while Upload fills the planes
 * once and Draw puts them through a caller's quad as often as needed. Both routes share the
 * textures, the constant buffer and m_constantsWritten, through which SetColor leaves a colour
 * change for the next Upload. The upload and draw calls check Ready first, so a half-built painter
 * returns an error instead of using null resources.
 */
#include "convert/YUVtoRGB.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "OrvaResultCodes.h"
#include "convert/RowCopy.h"
#include "convert/YuvToRgbConstants.h"
#include "frame/ArgumentGuard.h"
#include "frame/ConstantBuffers.h"
#include "frame/LogRecord.h"
#include "frame/PlatformResult.h"
#include "frame/ProgramFailureReport.h"
#include "frame/ProgramLoader.h"
#include "frame/QuadDrawer.h"

ORVA_SOURCE_FILE(L"YUVtoRGB");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kAllocResource = L"OrvaMediaAPI::Impl::YUVtoRGB::AllocResource";
constexpr const wchar_t* kDrawImage = L"OrvaMediaAPI::Impl::YUVtoRGB::DrawImage";

// Video black of each plane: luma 16, chroma 128 (10-bit: 64 and 512,
// shifted into the 16-bit range like the samples).
constexpr uint8_t kBlack8[3] = {16, 128, 128};
// The shift of 6 equals the 16 - m_bits that UploadPlane applies to 10-bit samples, so filled and
// copied areas agree: luma black is 4096 and neutral chroma 32768.
constexpr uint16_t kBlack16[3] = {64 << 6, 512 << 6, 512 << 6};

// `bytes` counts bytes, not samples. In the wide case an odd last byte is left unwritten, and
// memcpy spares the row any alignment requirement.
void FillBlack(uint8_t* row, size_t bytes, int plane, bool wide) {
    if (!wide) {
        std::memset(row, kBlack8[plane], bytes);
        return;
    }
    const uint16_t value = kBlack16[plane];
    for (size_t i = 0; i + 1 < bytes; i += 2) std::memcpy(row + i, &value, 2);
}

// 10-bit little-endian samples moved to the top of the 16-bit range, so that
// the unsigned normalised texture samples a code c as about c / 1023.
void ShiftRow(uint8_t* target, const uint8_t* source, size_t samples, int shift) {
    for (size_t i = 0; i < samples; ++i) {
        uint16_t value;
        std::memcpy(&value, source + 2 * i, 2);
        // With a shift of 6, code 940 becomes 60160, which samples as about 0.918. Bits pushed
        // past the sixteenth are dropped by the cast.
        value = static_cast<uint16_t>(value << shift);
        std::memcpy(target + 2 * i, &value, 2);
    }
}
}  // namespace

PlanarSource PlanarSourceOf(const AVFrame& record) {
    const int32_t format = record.format;
    const int32_t width = std::max(record.width, 0);
    // Only the row count comes from the height, so its sign is dropped here; the direction of the
    // rows is carried by the sign of linesize.
    const int32_t height = std::abs(record.height);
    const int32_t sampleBytes = format == AV_FRAME_FORMAT_YUV420P10LE ? 2 : 1;
    const bool fullChromaWidth = format == AV_FRAME_FORMAT_YUV444P || format == AV_FRAME_FORMAT_YUVJ444P;
    // A format in neither list gets half-width, full-height chroma, which is the 4:2:2 layout.
    const bool halfChromaHeight = format == AV_FRAME_FORMAT_YUV420P || format == AV_FRAME_FORMAT_YUVJ420P ||
                                  format == AV_FRAME_FORMAT_YUV420P10LE;
    // Odd sizes round up so that the last luma column or row still has chroma: a width of 5 gives
    // 3 chroma samples.
    const int32_t chromaWidth = fullChromaWidth ? width : (width + 1) / 2;
    const int32_t chromaHeight = halfChromaHeight ? (height + 1) / 2 : height;

    PlanarSource planes;
    for (int i = 0; i < 3; ++i) {
        PlaneSource& plane = planes[i];
        plane.data = record.data[i];
        plane.pitch = record.linesize[i];
        plane.rows = i == 0 ? height : chromaHeight;
        // Chroma rows are read with the chroma planes' own pitches (4:4:4
        // chroma is as wide as luma, and decoders align each plane on its
        // own), never with a pitch derived from the luma plane's.
        const size_t rowBytes = static_cast<size_t>(i == 0 ? width : chromaWidth) * sampleBytes;
        // The magnitude is used because linesize may be negative. A linesize of 0 gives 0 readable
        // bytes, and UploadPlane then paints that plane black.
        plane.rowBytes = static_cast<int32_t>(std::min(rowBytes, Magnitude(record.linesize[i])));
        if (!plane.data) plane.rows = 0;
    }
    return planes;
}

YUVtoRGB::YUVtoRGB(int32_t bits, const LoggerHolder& logger, const ColorDescription& color)
    : m_color(color), m_bits(bits), m_logger(logger) {
    // The depth in the caller's description is overridden because the texture format and sample
    // shift follow m_bits, and the constants built from m_color have to agree with them.
    m_color.bits = bits;
}

// Touches no GPU resource. Only Upload acts on the cleared flag, so a Draw without a new Upload
// still uses the old colour.
void YUVtoRGB::SetColor(const ColorDescription& color) {
    m_color = color;
    m_color.bits = m_bits;
    m_constantsWritten = false;
}

void YUVtoRGB::SetGeometry(int32_t width, int32_t height, int32_t chromaWidth, int32_t chromaHeight) {
    // Top left, top right, bottom left, bottom right: the same order as the corner positions in
    // AllocResource, which pairs the two arrays by index.
    static constexpr float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    std::memcpy(m_texcoord, kCorners, sizeof(m_texcoord));
    m_lumaSize[0] = width;
    m_lumaSize[1] = height;
    m_chromaSize[0] = chromaWidth;
    m_chromaSize[1] = chromaHeight;
}

int32_t YUVtoRGB::AllocResource(ID3D11Device* device, int32_t width, int32_t height) {
    m_spDevice = device;
    m_spContext = nullptr;
    // A null device leaves the context null, so the guard on the context covers both cases.
    if (m_spDevice) m_spDevice->GetImmediateContext(m_spContext.GetAddressOf());
    ORVA_GUARD(m_spContext != nullptr, kAllocResource);
    ORVA_GUARD(width >= 1 && height >= 1, kAllocResource);

    // Whole-target quad: x = px / (W / 2) - 1, y = 1 - py / (H / 2).
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float corners[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
    PainterVertex vertices[4] = {};
    for (int i = 0; i < 4; ++i) {
        // For a width of 1920, pixel 0 maps to -1 and pixel 1920 to 1. The y axis is flipped
        // because clip space points up while pixel rows run down. The size guard above rules out
        // division by zero.
        m_position[i][0] = corners[i][0] / (w * 0.5f) - 1.0f;
        m_position[i][1] = 1.0f - corners[i][1] / (h * 0.5f);
        m_position[i][2] = 0.0f;
        std::memcpy(vertices[i].position, m_position[i], sizeof(m_position[i]));
        for (auto& pair : vertices[i].texcoord) std::memcpy(pair, m_texcoord[i], sizeof(pair));
    }
    m_spVertexBuffer = nullptr;
    HRESULT hr = QuadDrawer::CreateVertexBuffer(m_spDevice.Get(), vertices, sizeof(vertices), &m_spVertexBuffer);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kAllocResource, L"CreateBuffer failed: hr =%d"))
        return qr;

    ProgramOutcome outcome = LoadVertexProgram(m_spDevice.Get(), &m_spVertexShader, &m_spInputLayout);
    // Runs only if the vertex program loaded, so `outcome` keeps the first failure for the report.
    if (outcome) outcome = LoadPixelProgram(m_spDevice.Get(), Programs::Yuv2RgbPS, &m_spPixelShader);
    ProgramFailureReport report;
    report.vertexShader = L"CreateVertexShader failed: hr =%d";
    report.inputLayout = L"CreateInputLayout failed: hr =%d";
    report.pixelShader = L"CreatePixelShader failed: hr =%d";
    if (const int32_t qr = ReportProgramFailure(m_logger, kOrvaSourceFile, __LINE__, kAllocResource, outcome, report))
        return qr;

    m_viewport = QuadDrawer::Viewport(w, h);

    // The constants go in with the buffer; only a later change of colour maps it.
    const YuvToRgbConstants constants = YuvToRgbConstants::From(m_color, SIZE{width, height},
                                                                SIZE{m_chromaSize[0], m_chromaSize[1]});
    hr = CreateConstantBuffer(m_spDevice.Get(), sizeof(constants), &m_spConstants, &constants);
    // Set here so that the first Upload does not map a buffer that already holds the current
    // colour.
    m_constantsWritten = SUCCEEDED(hr);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kAllocResource, L"CreateBuffer failed: hr =%d")) {
        m_spConstants = nullptr;
        return qr;
    }

    // Each plane is attempted only if the one before it succeeded, and the first error is
    // returned.
    int32_t qr = CreatePlane(TEXTURE_Y, width, height);
    if (qr >= 0) qr = CreatePlane(TEXTURE_U, m_chromaSize[0], m_chromaSize[1]);
    if (qr >= 0) qr = CreatePlane(TEXTURE_V, m_chromaSize[0], m_chromaSize[1]);
    if (qr < 0) return qr;
    // Recorded last: Ready tests m_planeWidth[0], so on a new painter it stays false until all
    // three planes exist.
    m_planeWidth[0] = width;
    m_planeHeight[0] = height;
    for (int i = 1; i < 3; ++i) {
        m_planeWidth[i] = m_chromaSize[0];
        m_planeHeight[i] = m_chromaSize[1];
    }
    return 0;
}

int32_t YUVtoRGB::CreatePlane(Plane plane, int32_t width, int32_t height) {
    static const wchar_t* const kViewFailures[3] = {
        L"CreatePixelShader m_spView[TEXTURE_Y] failed: hr =%d",
        L"CreateShaderResourceView m_spView[TEXTURE_U] failed: hr =%d",
        L"CreateShaderResourceView m_spView[TEXTURE_V] failed: hr =%d",
    };
    const DXGI_FORMAT format = m_bits > 8 ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R8_UNORM;
    const CD3D11_TEXTURE2D_DESC desc(format, static_cast<UINT>(width), static_cast<UINT>(height), 1, 1,
                                     D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE);
    // The slot is emptied first and filled only once both texture and view exist, so a failure
    // leaves it null and Ready false.
    m_spView[plane] = nullptr;
    m_viewSet[plane] = nullptr;
    m_spTexture[plane] = nullptr;
    ComPtr<ID3D11Texture2D> texture;
    HRESULT hr = m_spDevice->CreateTexture2D(&desc, nullptr, texture.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kAllocResource, L"CreateTexture2D failed: hr =%d"))
        return qr;
    const CD3D11_SHADER_RESOURCE_VIEW_DESC viewDesc(D3D11_SRV_DIMENSION_TEXTURE2D, format, 0, 1);
    ComPtr<ID3D11ShaderResourceView> view;
    hr = m_spDevice->CreateShaderResourceView(texture.Get(), &viewDesc, view.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kAllocResource, kViewFailures[plane]))
        return qr;
    m_spTexture[plane] = std::move(texture);
    m_spView[plane] = std::move(view);
    // A borrowed pointer with no reference of its own; it has to change together with m_spView or
    // a draw would bind a released view.
    m_viewSet[plane] = m_spView[plane].Get();
    return 0;
}

bool YUVtoRGB::Ready() const {
    return m_spVertexBuffer && m_spInputLayout && m_spVertexShader && m_spPixelShader && m_spConstants &&
           m_spView[TEXTURE_Y] && m_spView[TEXTURE_U] && m_spView[TEXTURE_V] && m_planeWidth[0] > 0;
}

int32_t YUVtoRGB::DrawImage(const PlanarSource& planes, ID3D11RenderTargetView* target) {
    // A painter whose resources failed has nothing to upload into or draw with.
    if (!Ready()) return ERR_CREATE_RESOURCE;
    const int32_t result = Upload(planes);
    // Drawn even if the upload failed, using whatever the textures hold; the caller learns of the
    // failure from the result.
    QuadDrawer::Draw(m_spContext.Get(), Pass(target));
    return result;
}

int32_t YUVtoRGB::Upload(const PlanarSource& planes) {
    if (!Ready()) return ERR_CREATE_RESOURCE;
    int32_t result = 0;
    // Stops at the first plane that fails, so the planes after it keep the previous picture's
    // samples.
    for (int i = 0; i < 3 && result >= 0; ++i) result = UploadPlane(i, planes[i]);
    if (!m_constantsWritten) {
        const YuvToRgbConstants constants = YuvToRgbConstants::From(
            m_color, SIZE{m_planeWidth[0], m_planeHeight[0]}, SIZE{m_planeWidth[1], m_planeHeight[1]});
        const HRESULT hr = WriteConstantBuffer(m_spContext.Get(), m_spConstants.Get(), &constants, sizeof(constants));
        // Like a failed upload: logged, and drawn with the constants it has.
        const int32_t qr = ORVA_CHECK(hr, MapResult, m_logger, kDrawImage, L"ID3D11DeviceContext::Map failed: hr =%d");
        if (qr < 0) {
            // An earlier plane error takes precedence over this one. The flag stays false, so the
            // next Upload tries the constants again.
            if (result >= 0) result = qr;
        } else {
            m_constantsWritten = true;
        }
    }
    return result;
}

// Describes the whole-target draw. Draw starts from the same pass and replaces its vertices,
// stride, viewport and blend state.
QuadPass YUVtoRGB::Pass(ID3D11RenderTargetView* target) const {
    QuadPass pass = QuadDrawer::Pass({m_spVertexShader.Get(), m_spInputLayout.Get(), m_spVertexBuffer.Get()},
                                     m_spPixelShader.Get(), m_viewSet, target, m_viewport.Width, m_viewport.Height);
    pass.stride = sizeof(PainterVertex);
    pass.viewCount = 3;
    pass.constants = m_spConstants.Get();
    return pass;
}

int32_t YUVtoRGB::Draw(const Quad& quad, ID3D11RenderTargetView* target, const D3D11_VIEWPORT& viewport,
                       ID3D11BlendState* blend) {
    if (!Ready()) return ERR_CREATE_RESOURCE;
    HRESULT hr = S_OK;
    // Created on first use, so a painter used only through DrawImage never allocates it.
    if (!m_spQuadVertices) {
        D3D11_BUFFER_DESC desc = {};
        desc.ByteWidth = sizeof(Quad);
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        hr = m_spDevice->CreateBuffer(&desc, nullptr, m_spQuadVertices.GetAddressOf());
    }
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (SUCCEEDED(hr)) hr = m_spContext->Map(m_spQuadVertices.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kDrawImage, L"Vertex buffer failed: hr =%d")) {
        // Dropped so that the next Draw creates a new buffer instead of reusing one that failed to
        // map.
        m_spQuadVertices = nullptr;
        return qr;
    }
    std::memcpy(mapped.pData, quad.data(), sizeof(Quad));
    m_spContext->Unmap(m_spQuadVertices.Get(), 0);

    QuadPass pass = Pass(target);
    pass.vertices = m_spQuadVertices.Get();
    // The stride has to change with the buffer, as these vertices are QuadVertex and not the
    // PainterVertex that Pass assumes.
    pass.stride = sizeof(QuadVertex);
    pass.viewport = viewport;
    pass.blend = blend;
    QuadDrawer::Draw(m_spContext.Get(), pass);
    return 0;
}

// Mapping with discard leaves the old contents undefined, so each visible byte of the plane has to
// be written again, from the frame or as black.
int32_t YUVtoRGB::UploadPlane(int plane, const PlaneSource& source) {
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const HRESULT hr = m_spContext->Map(m_spTexture[plane].Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
    if (const int32_t qr = ORVA_CHECK(hr, MapResult, m_logger, kDrawImage, L"ID3D11DeviceContext::Map failed: hr =%d"))
        return qr;
    uint8_t* target = static_cast<uint8_t*>(mapped.pData);
    if (target) {
        const bool wide = m_bits > 8;
        const size_t sampleBytes = wide ? 2 : 1;
        const size_t targetPitch = mapped.RowPitch;
        const size_t textureRows = static_cast<size_t>(m_planeHeight[plane]);
        const size_t textureRowBytes = static_cast<size_t>(m_planeWidth[plane]) * sampleBytes;
        // Only what the frame describes is read: its rows, its row bytes.
        size_t rows = 0;
        size_t rowBytes = 0;
        if (source.data && source.rows > 0 && source.rowBytes > 0) {
            rows = std::min(textureRows, static_cast<size_t>(source.rows));
            rowBytes = std::min({textureRowBytes, targetPitch, static_cast<size_t>(source.rowBytes)});
            // Cuts a partial sample off the end: 7 readable bytes of 16-bit samples become 6, that
            // is 3 samples.
            rowBytes -= rowBytes % sampleBytes;
        }
        // Kept signed, so that a negative pitch steps upward in memory from the top row.
        const ptrdiff_t sourcePitch = source.pitch;
        if (wide) {
            for (size_t r = 0; r < rows; ++r)
                ShiftRow(target + r * targetPitch, source.data + static_cast<ptrdiff_t>(r) * sourcePitch,
                         rowBytes / 2, 16 - m_bits);
        } else {
            CopyRows(target, targetPitch, source.data, sourcePitch, rows, rowBytes);
        }
        // Fills the right edge of the copied rows: a frame 1916 bytes wide in a 1920-byte row
        // leaves 4 bytes to blacken.
        if (rowBytes < textureRowBytes) {
            for (size_t r = 0; r < rows; ++r)
                FillBlack(target + r * targetPitch + rowBytes, textureRowBytes - rowBytes, plane, wide);
        }
        // Fills the rows below the frame. Without usable source data `rows` is 0, so this loop
        // blackens the whole plane.
        for (size_t r = rows; r < textureRows; ++r) FillBlack(target + r * targetPitch, textureRowBytes, plane, wide);
    }
    m_spContext->Unmap(m_spTexture[plane].Get(), 0);
    return 0;
}

}  // namespace OrvaMediaAPI::Impl
