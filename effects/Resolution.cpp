/*
 * Draws a picture of one fixed size in two GPU passes: a convolution fills the slices of a texture
 * array from the source, and a composition builds the target from those slices. Init prepares a
 * device and a size, loading the shaders only when the device changes but redoing constants,
 * images and quad for each valid call. m_width and m_height double as the ready flag: a release or
 * a failed set-up step zeroes them, and Process's guard then turns pictures away.
 */
#include "effects/Resolution.h"

#include <utility>

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/ConstantBuffers.h"
#include "frame/QuadDrawer.h"
#include "frame/PlatformResult.h"
#include "frame/ProgramFailureReport.h"

ORVA_SOURCE_FILE(L"DX11Resolution");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kInit = L"OrvaMediaAPI::Impl::Resolution::Init";
constexpr const wchar_t* kLoadPixleShaders = L"OrvaMediaAPI::Impl::Resolution::LoadPixleShaders";
constexpr const wchar_t* kSetModel = L"OrvaMediaAPI::Impl::Resolution::SetModel";
constexpr const wchar_t* kProcess = L"OrvaMediaAPI::Impl::Resolution::Process";

constexpr DXGI_FORMAT kImageFormat = DXGI_FORMAT_B8G8R8A8_UNORM;

}  // namespace

Resolution::Resolution(LoggerHolder logger) : m_screenQuad(logger), m_logger(std::move(logger)) {}

Resolution::~Resolution() { m_gpu.compositionConstants.Reset(); }

int32_t Resolution::Init(ID3D11Device* device, int32_t width, int32_t height) {
    // A bad size is turned down before anything changes, so an earlier set-up stays usable.
    if (height < 1 || width < 1) return ERR_INVALID_ARGUMENT;
    // Until every step has succeeded the stage is ready for no size, so a
    // failed set-up is never taken for a finished one.
    m_width = 0;
    m_height = 0;

    // A null device means keeping the one already held; the guard below catches the case where
    // there is none.
    if (device && device != m_gpu.device.Get()) {
        ReleaseDeviceObjects();
        m_gpu.device = device;
        m_gpu.device->GetImmediateContext(m_gpu.context.GetAddressOf());
        const int32_t qr = LoadPixleShaders();
        if (qr < 0) {
            ORVA_LOG(m_logger, LOG_ERROR, kInit) << L"LoadPixleShaders failed: qr = " << HresultText(qr);
            // Forgetting the device makes the next Init with it load the shaders again. Were it
            // kept, the comparison above would match and the load would be skipped.
            m_gpu.device.Reset();
            m_gpu.context.Reset();
            return qr;
        }
    }
    ORVA_GUARD(m_gpu.device != nullptr && m_gpu.context != nullptr, kInit);

    // Set before the steps have run because SetModel and CreateImages read the size from these
    // members; a failing step zeroes them again below.
    m_width = width;
    m_height = height;
    int32_t qr = 0;
    {
        // SetModel maps buffers on the immediate context, which is not free-threaded. CreateImages
        // calls only the device, whose methods are, so it can run after the lock has ended.
        MultithreadLock lock(m_gpu.context.Get());
        qr = SetModel();
    }
    // A model that did not reach the GPU would draw a black or random
    // picture: the set-up has failed.
    if (qr >= 0) qr = CreateImages();
    if (qr >= 0) {
        qr = m_screenQuad.init(m_gpu.device.Get(), width, height);
        if (qr < 0) ORVA_LOG(m_logger, LOG_ERROR, kInit) << L"m_screenQuad.init failed: qr = " << HresultText(qr);
    }
    if (qr < 0) {
        m_width = 0;
        m_height = 0;
    }
    return qr;
}

int32_t Resolution::LoadPixleShaders() {
    struct Load {
        Programs::Id id;
        ComPtr<ID3D11PixelShader>* shader;
        const wchar_t* message;
    };
    const Load loads[] = {
        {Programs::SrConvolution, &m_gpu.convolution, L"Create m_spPixelShader_Convolution failed: hr = 0x%.8X\r\n"},
        {Programs::SrCompositor, &m_gpu.compositor, L"Create m_spPixelShader_Compositor failed: hr = 0x%.8X\r\n"},
        {Programs::TextureMapPS, &m_gpu.textureMap, L"Create m_spPixelShader_TextureMap failed: hr = 0x%.8X\r\n"},
    };
    for (const Load& load : loads) {
        ProgramFailureReport report;
        report.pixelShader = load.message;
        const int32_t qr = ReportProgramFailure(m_logger, kOrvaSourceFile, __LINE__, kLoadPixleShaders,
                                                LoadPixelProgram(m_gpu.device.Get(), load.id, load.shader), report);
        if (qr < 0) return qr;
    }
    return 0;
}

// Needs m_width and m_height set and the context lock held. The constants are computed from the
// size, so they have to be made again whenever it changes.
int32_t Resolution::SetModel() {
    for (int branch = 0; branch < ResolutionModel::kBranches; ++branch) {
        const ConvolutionConstants constants = ResolutionModel::BranchConstants(branch, m_width, m_height);
        if (const int32_t qr = ORVA_CHECK(CreateConstantBuffer(m_gpu.device.Get(), sizeof(constants), &m_gpu.branchConstants[branch]),
                                          ERR_CREATE_RESOURCE, m_logger, kSetModel, L"CreateBuffer failed: hr = 0x%.8X\r\n"))
            return qr;
        if (const int32_t qr = ORVA_CHECK(WriteConstantBuffer(m_gpu.context.Get(), m_gpu.branchConstants[branch].Get(), &constants,
                                                              sizeof(constants)),
                                          ERR_MAP, m_logger, kSetModel, L"Map failed: hr = 0x%.8X\r\n"))
            return qr;
    }
    const CompositionConstants composition = ResolutionModel::Composition(m_width, m_height);
    if (const int32_t qr = ORVA_CHECK(CreateConstantBuffer(m_gpu.device.Get(), sizeof(composition), &m_gpu.compositionConstants),
                                      ERR_CREATE_RESOURCE, m_logger, kSetModel, L"CreateBuffer failed: hr = 0x%.8X\r\n"))
        return qr;
    return ORVA_CHECK(WriteConstantBuffer(m_gpu.context.Get(), m_gpu.compositionConstants.Get(), &composition, sizeof(composition)),
                      ERR_MAP, m_logger, kSetModel, L"Map failed: hr = 0x%.8X\r\n");
}

int32_t Resolution::CreateImages() {
    ReleaseImages();
    // Every texel corner, the picture's outer edges included, two of a row
    // to a pixel; the composition picks a pixel's branch and corner by slice.
    const UINT w = static_cast<UINT>(m_width + 2) / 2, h = static_cast<UINT>(m_height) + 1;
    // A row 640 pixels wide has 641 corners and needs 642 / 2 = 321 texels; one of 641 has 642
    // corners and also gets 321. 360 pixel rows give 361 corner rows. The first pass renders into
    // this texture and the second reads it, hence both flags.
    const UINT bind = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    const CD3D11_TEXTURE2D_DESC branchDesc(kImageFormat, w, h, kSlices, 1, bind);
    HRESULT hr = m_gpu.device->CreateTexture2D(&branchDesc, nullptr, m_gpu.images.images.GetAddressOf());
    if (const int32_t qr = ORVA_CHECK(hr, TextureCreateResult, m_logger, kInit,
                                      L"ID3D11Device::CreateTexture2D failed: hr = 0x%.8X")) {
        ReleaseImages();
        return qr;
    }
    // One target view per slice lets a single draw write to all of them. A failure ends the loop
    // with its code in hr, skips the shader view and reaches the shared check below, which drops
    // the partial set.
    for (UINT slice = 0; slice < kSlices && SUCCEEDED(hr); ++slice) {
        const CD3D11_RENDER_TARGET_VIEW_DESC desc(D3D11_RTV_DIMENSION_TEXTURE2DARRAY, kImageFormat, 0, slice, 1);
        hr = m_gpu.device->CreateRenderTargetView(m_gpu.images.images.Get(), &desc, m_gpu.images.targets[slice].GetAddressOf());
    }
    if (SUCCEEDED(hr)) {
        const CD3D11_SHADER_RESOURCE_VIEW_DESC desc(D3D11_SRV_DIMENSION_TEXTURE2DARRAY, kImageFormat, 0, 1, 0,
                                                    kSlices);
        hr = m_gpu.device->CreateShaderResourceView(m_gpu.images.images.Get(), &desc, m_gpu.images.views.GetAddressOf());
    }
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kInit, L"Create view failed: hr = 0x%.8X")) {
        ReleaseImages();
        return qr;
    }
    return 0;
}

void Resolution::ReleaseImages() { m_gpu.images = BranchImages(); }

void Resolution::Process(ID3D11Texture2D* source, ID3D11Texture2D* target) {
    ORVA_GUARD(source != nullptr && target != nullptr && m_width > 0 && m_height > 0, kProcess);
    D3D11_TEXTURE2D_DESC sourceDesc = {};
    source->GetDesc(&sourceDesc);
    // The images and constants were made for exactly this size, so a larger texture that holds a
    // smaller picture is refused as well.
    ORVA_GUARD(sourceDesc.Width == static_cast<UINT>(m_width) && sourceDesc.Height == static_cast<UINT>(m_height),
               kProcess);

    D3D11_TEXTURE2D_DESC targetDesc = {};
    target->GetDesc(&targetDesc);
    ComPtr<ID3D11ShaderResourceView> sourceView;
    ComPtr<ID3D11RenderTargetView> targetView;
    // A picture whose views cannot be made is left undrawn.
    if (FAILED(QuadDrawer::CreateSourceView(m_gpu.device.Get(), source, &sourceView)) ||
        FAILED(QuadDrawer::CreateTargetView(m_gpu.device.Get(), target, targetDesc.Format, &targetView))) {
        return;
    }

    // Borrowed pointers; m_gpu.images owns the views. Direct3D 11 binds at most 8 render targets
    // at once, so kSlices must not exceed 8.
    ID3D11RenderTargetView* branchTargets[kSlices] = {};
    for (int slice = 0; slice < kSlices; ++slice) branchTargets[slice] = m_gpu.images.targets[slice].Get();
    // Held over both draws, because the composition reads what the convolution has just written
    // into the shared images.
    MultithreadLock lock(m_gpu.context.Get());
    // All four branches in one draw: each texel is read once for the four,
    // and the mirrored kernels are the listed one (branch 0's) read mirrored.
    ScreenQuad::Inputs convolution;
    convolution.pixelShader = m_gpu.convolution.Get();
    convolution.views = sourceView.GetAddressOfConst();
    convolution.viewCount = 1;
    convolution.constants = m_gpu.branchConstants[0].Get();
    convolution.targets = branchTargets;
    convolution.targetCount = kSlices;
    m_screenQuad.draw(false, convolution);

    ScreenQuad::Inputs composition;
    composition.pixelShader = m_gpu.compositor.Get();
    // These are the images rendered into above. They must no longer be bound as targets when this
    // view is bound, or Direct3D 11 puts null in its place.
    composition.views = m_gpu.images.views.GetAddressOfConst();
    composition.viewCount = 1;
    composition.target = targetView.Get();
    m_screenQuad.draw(true, composition);
}

void Resolution::ReleaseDeviceObjects() {
    // Process refuses pictures from here on. The device pointer is emptied below, so Init loads
    // the shaders again even when given the same device.
    m_width = 0;
    m_height = 0;
    m_screenQuad.ReleaseDeviceObjects();
    m_gpu = DeviceObjects();
}

}  // namespace OrvaMediaAPI::Impl
