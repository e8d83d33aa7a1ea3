/*
 * Hides rectangles of a picture by drawing it once per stored area through the mosaic pixel
 * shader. AddArea and SetReferenceRect maintain the areas on the CPU; Process turns each into
 * frame pixels with MapArea, writes them to the one constant buffer and lets _Process draw from
 * one frame into the other. Initialize has to succeed on a device before Process can draw.
 * ReleaseDeviceObjects undoes it but leaves the areas and the reference rectangle.
 */
#include "effects/DX11MosaicArea.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/ConstantBuffers.h"
#include "frame/ProgramFailureReport.h"
#include "frame/QuadDrawer.h"
#include "image/DX11ImageFrame.h"

ORVA_SOURCE_FILE(L"DX11MosaicArea");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kInitialize = L"OrvaMediaAPI::Impl::DX11MosaicArea::Initialize";
constexpr const wchar_t* kProcess = L"OrvaMediaAPI::Impl::DX11MosaicArea::Process";
constexpr const wchar_t* kPassProcess = L"OrvaMediaAPI::Impl::DX11MosaicArea::_Process";

// Subtracts in 64 bits because right 2147483647 and left -1 give 2147483648, which a LONG cannot
// hold. An inverted rectangle gives a negative value, so tests for emptiness use <= 0.
int64_t Width(const RECT& rect) { return static_cast<int64_t>(rect.right) - rect.left; }
int64_t Height(const RECT& rect) { return static_cast<int64_t>(rect.bottom) - rect.top; }

// Rounds to the nearest whole number, halves upwards: factor 1.5 and value 25 give 37.5, then 38.
// Equal inputs give equal results, so areas that share an edge still share it after a resize.
LONG Scale(float factor, LONG value) {
    const float product = factor * static_cast<float>(value);
    return static_cast<LONG>(std::floor(static_cast<double>(product) + 0.5));
}

// The area (relative to the reference rectangle) in pixels of a frame of
// `size`, rounded outwards so that nothing of what the host wants hidden
// stays sharp; empty when it covers nothing of the frame.
RECT MapArea(const RECT& area, const RECT& reference, const AreaPlacement& p, SIZE size) {
    const double width = static_cast<double>(Width(reference)), height = static_cast<double>(Height(reference));
    if (Width(area) <= 0 || Height(area) <= 0 || width <= 0.0 || height <= 0.0) return RECT{0, 0, 0, 0};
    // The edges as fractions of the reference rectangle. An area from 10 to 30 in a reference 200
    // wide gives 0.05 and 0.15, which in an upright frame 400 wide become pixels 20 to 60.
    const double s[2] = {area.left / width, area.right / width};
    const double t[2] = {area.top / height, area.bottom / height};
    double minU = 1e30, maxU = -1e30, minV = 1e30, maxV = -1e30;
    // Maps all four corners and keeps the extremes, because a turned or mirrored placement changes
    // which corner is lowest. With acrossU 0, acrossV -1 and downV 0, the area's left edge yields
    // the largest v.
    for (double across : s) {
        for (double down : t) {
            const double u = p.originU + across * p.acrossU + down * p.downU;
            const double v = p.originV + across * p.acrossV + down * p.downV;
            minU = std::min(minU, u);
            maxU = std::max(maxU, u);
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        }
    }
    // A thousandth of a pixel absorbs the float error of the placement, so
    // that an exact pixel edge does not grow by one.
    constexpr double kSlack = 1e-3;
    // The clamps give an area wholly outside the frame two equal edges, so it comes out empty: u
    // from 1.2 to 1.5 in a frame 400 wide becomes 400 and 400.
    auto low = [](double value, LONG limit) {
        return static_cast<LONG>(std::min(std::max(std::floor(value + kSlack), 0.0), static_cast<double>(limit)));
    };
    auto high = [](double value, LONG limit) {
        return static_cast<LONG>(std::min(std::max(std::ceil(value - kSlack), 0.0), static_cast<double>(limit)));
    };
    return RECT{low(minU * size.cx, size.cx), low(minV * size.cy, size.cy), high(maxU * size.cx, size.cx),
                high(maxV * size.cy, size.cy)};
}
}  // namespace

DX11MosaicArea::DX11MosaicArea(LoggerHolder logger) : m_logger(std::move(logger)) {}

DX11MosaicArea::~DX11MosaicArea() {
    m_areas.clear();
    ReleaseDeviceObjects();
}

int32_t DX11MosaicArea::Initialize(ID3D11Device* device) {
    if (!device) return ERR_NO_DEVICE;
    // The programs, layout and buffers of an earlier device cannot be used
    // on this one.
    if (device != m_gpu.device.Get()) {
        // This also clears m_initialized, so the early return below is taken only when everything
        // exists on this very device. The context pointer is empty again before
        // GetImmediateContext fills it.
        ReleaseDeviceObjects();
        m_gpu.device = device;
        m_gpu.device->GetImmediateContext(m_gpu.context.GetAddressOf());
    }
    if (m_initialized) return 0;

    ProgramFailureReport report;
    report.inputLayout = L"CreateInputLayout failed hr =%d";
    int32_t programs = ReportProgramFailure(m_logger, kOrvaSourceFile, __LINE__, kInitialize,
                                            LoadVertexProgram(m_gpu.device.Get(), &m_gpu.vertexShader, &m_gpu.inputLayout),
                                            report);
    if (programs < 0) return programs;

    report.pixelShader = L"CreatePixelShader failed hr =%d";
    report.lockCode = ERR_STAGE_RESOURCES;
    programs = ReportProgramFailure(m_logger, kOrvaSourceFile, __LINE__, kInitialize,
                                    LoadPixelProgram(m_gpu.device.Get(), Programs::Mosaic, &m_gpu.pixelShader), report);
    if (programs < 0) return programs;

    if (const int32_t qr = ORVA_CHECK(CreateConstantBuffer(m_gpu.device.Get(), sizeof(MosaicConstants), &m_gpu.constantBuffer),
                                      ERR_CREATE_RESOURCE, m_logger, kInitialize, L"Create ConstantBuffer failed hr =%d"))
        return qr;
    // Set only after the last object exists. After a failure the device is still held but this
    // stays false, so the next call with it starts the loading again.
    m_initialized = true;
    return 0;
}

void DX11MosaicArea::AddArea(const RECT& area) {
    const RECT& f = m_reference;
    if (Width(area) <= 0 || Height(area) <= 0 || area.left > f.right || area.top > f.bottom) return;
    RECT moved{static_cast<LONG>(static_cast<int64_t>(area.left) - f.left),
               static_cast<LONG>(static_cast<int64_t>(area.top) - f.top),
               static_cast<LONG>(static_cast<int64_t>(area.right) - f.left),
               static_cast<LONG>(static_cast<int64_t>(area.bottom) - f.top)};
    // Clips relative to the reference's corner. With the reference at 100, 50, 500, 350, an area
    // of 80, 60, 200, 400 moves to -20, 10, 100, 350 and is stored as 0, 10, 100, 300.
    moved.left = std::max<LONG>(moved.left, 0);
    moved.top = std::max<LONG>(moved.top, 0);
    moved.right = std::min<LONG>(moved.right, static_cast<LONG>(Width(f)));
    moved.bottom = std::min<LONG>(moved.bottom, static_cast<LONG>(Height(f)));
    m_areas.push_back(moved);
}

void DX11MosaicArea::SetReferenceRect(const RECT& reference) {
    const RECT& old = m_reference;
    if (reference.left == old.left && reference.top == old.top && reference.right == old.right &&
        reference.bottom == old.bottom) {
        return;
    }
    // A picture without area shows nothing to follow; scaling the areas down
    // to it would lose them.
    if (Width(reference) <= 0 || Height(reference) <= 0) return;
    if (Width(old) <= 0 || Height(old) <= 0) {
        // Areas stored before the picture had a place cover nothing of it
        // and have no size to scale from.
        m_areas.clear();
    } else {
        const float sx = static_cast<float>(Width(reference)) / static_cast<float>(Width(old));
        const float sy = static_cast<float>(Height(reference)) / static_cast<float>(Height(old));
        for (RECT& area : m_areas) {
            area.left = Scale(sx, area.left);
            area.right = Scale(sx, area.right);
            area.top = Scale(sy, area.top);
            area.bottom = Scale(sy, area.bottom);
        }
    }
    // `old` refers to this member, so it may be overwritten only after the scale factors have been
    // worked out.
    m_reference = reference;
}

int32_t DX11MosaicArea::Process(IImageFrame* source, IImageFrame* target, const AreaPlacement& placement) {
    // Without areas this succeeds even before Initialize, and the picture stays in the source.
    if (!source || !target || m_areas.empty()) return 0;
    if (!m_initialized) return ERR_FAILED;
    const SIZE size = source->GetSize();
    if (size.cx < 1 || size.cy < 1) return 0;
    const SIZE targetSize = target->GetSize();
    ORVA_GUARD(targetSize.cx == size.cx && targetSize.cy == size.cy, kProcess);

    int32_t qr = 0;
    ComPtr<ID3D11Texture2D> sourceTexture = TextureOf(source, &qr);
    ORVA_GUARD(sourceTexture != nullptr, kProcess);
    D3D11_TEXTURE2D_DESC desc = {};
    sourceTexture->GetDesc(&desc);

    for (size_t k = 0; k < m_areas.size(); ++k) {
        const RECT area = MapArea(m_areas[k], m_reference, placement, size);
        MosaicConstants constants = {};
        constants.rect_left = static_cast<float>(area.left);
        constants.rect_top = static_cast<float>(area.top);
        constants.rect_right = static_cast<float>(area.right);
        constants.rect_bottom = static_cast<float>(area.bottom);
        constants.sourceSizeX = static_cast<float>(desc.Width);
        constants.sourceSizeY = static_cast<float>(desc.Height);
        {
            // One constant buffer serves all passes, so it is rewritten before each draw. The lock
            // ends with this block; _Process takes its own.
            MultithreadLock lock(m_gpu.context.Get());
            qr = ORVA_CHECK(WriteConstantBuffer(m_gpu.context.Get(), m_gpu.constantBuffer.Get(), &constants, sizeof(constants)),
                            ERR_MAP, m_logger, kProcess, L"ID3D11DeviceContext::Map failed: hr = %d");
            if (qr) return qr;
        }
        // Direct3D 11 cannot read a texture while rendering into it, so the frames swap roles and
        // each pass reads what the one before it drew. Three areas run source to target, target to
        // source, source to target.
        const bool even = k % 2 == 0;
        _Process(even ? source : target, even ? target : source);
    }
    return 0;
}

int32_t DX11MosaicArea::_Process(IImageFrame* from, IImageFrame* to) {
    const SIZE size = from->GetSize();
    if (size.cx < 1 || size.cy < 1) return 0;
    int32_t qr = 0;
    ComPtr<ID3D11Texture2D> fromTexture = TextureOf(from, &qr);
    ComPtr<ID3D11Texture2D> toTexture = TextureOf(to, &qr);
    ORVA_GUARD(fromTexture != nullptr && toTexture != nullptr, kPassProcess);
    D3D11_TEXTURE2D_DESC fromDesc = {}, toDesc = {};
    fromTexture->GetDesc(&fromDesc);
    toTexture->GetDesc(&toDesc);
    ORVA_GUARD(static_cast<UINT>(size.cx) <= fromDesc.Width && static_cast<UINT>(size.cy) <= fromDesc.Height, kPassProcess);

    ComPtr<ID3D11RenderTargetView> targetView;
    qr = ORVA_CHECK(QuadDrawer::CreateTargetView(m_gpu.device.Get(), toTexture.Get(), toDesc.Format, &targetView),
                    ERR_CREATE_RESOURCE, m_logger, kPassProcess, L"CreateRenderTargetView failed: hr = %d");
    if (qr) return qr;

    // The frame's W x H region of the texture, one to one onto the target's.
    const float u = static_cast<float>(size.cx) / static_cast<float>(fromDesc.Width);
    const float v = static_cast<float>(size.cy) / static_cast<float>(fromDesc.Height);
    // A 1920x1080 frame in a 1920x1088 texture gives u = 1 and v = 0.9926, which leaves out the 8
    // extra rows. A release empties the buffer pointer but not m_quadU and m_quadV, hence the test
    // for a missing buffer.
    if (!m_gpu.vertexBuffer || u != m_quadU || v != m_quadV) {
        const Quad quad = QuadDrawer::MakeQuad(-1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 0.0f, u, v);
        qr = ORVA_CHECK(QuadDrawer::CreateVertexBuffer(m_gpu.device.Get(), quad, &m_gpu.vertexBuffer), ERR_CREATE_RESOURCE,
                        m_logger, kPassProcess, L"CreateBuffer failed: hr = %d");
        if (qr) return qr;
        // Recorded only once the buffer exists, so a failed creation is tried again on the next
        // pass.
        m_quadU = u;
        m_quadV = v;
    }

    MultithreadLock lock(m_gpu.context.Get());
    ComPtr<ID3D11ShaderResourceView> sourceView;
    qr = ORVA_CHECK(QuadDrawer::CreateSourceView(m_gpu.device.Get(), fromTexture.Get(), &sourceView), ERR_CREATE_RESOURCE,
                    m_logger, kPassProcess, L"CreateShaderResourceView failed: hr = %d");
    if (qr) return qr;
    // The pass holds the address of sourceView's own pointer, so that local must stay alive until
    // Draw has returned.
    QuadPass pass = QuadDrawer::Pass({m_gpu.vertexShader.Get(), m_gpu.inputLayout.Get(), m_gpu.vertexBuffer.Get()},
                                     m_gpu.pixelShader.Get(), sourceView.GetAddressOfConst(), targetView.Get(),
                                     static_cast<float>(size.cx), static_cast<float>(size.cy));
    pass.constants = m_gpu.constantBuffer.Get();
    QuadDrawer::Draw(m_gpu.context.Get(), pass);
    return 0;
}

void DX11MosaicArea::ReleaseDeviceObjects() {
    // Cleared with the objects so that Process answers ERR_FAILED for stored areas instead of
    // drawing with empty pointers. As the device pointer is emptied too, Initialize rebuilds
    // everything even for the same device.
    m_initialized = false;
    m_gpu = DeviceObjects();
}

}  // namespace OrvaMediaAPI::Impl
