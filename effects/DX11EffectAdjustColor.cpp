/*
 * Adjusts brightness, contrast, saturation and tint by drawing the source frame as a textured quad
 * into the target through one pixel shader. The setters store into atomics at any time; Process
 * reads them for the frame and BuildConstants turns them into two scalars, a flag and a 4 x 4
 * colour matrix. Initialize and a device reset both run AcquireDevice and then
 * CreateDeviceResources, while a loss empties m_gpu and marks m_status, so Process refuses until a
 * rebuild succeeds. The underscore-named bodies do the work under m_lock, inside the slot boundary
 * of their public twins.
 */
#include "effects/DX11EffectAdjustColor.h"

#include <cmath>
#include <cstring>

#include "OrvaResultCodes.h"
#include "OrvaServiceIds.h"
#include "frame/ArgumentGuard.h"
#include "frame/ConstantBuffers.h"
#include "frame/LogRecord.h"
#include "frame/MultithreadLock.h"
#include "frame/PlatformResult.h"
#include "frame/ProgramFailureReport.h"
#include "frame/QuadDrawer.h"
#include "frame/SlotBoundary.h"

ORVA_SOURCE_FILE(L"DX11EffectAdjustColor");

namespace OrvaMediaAPI::Impl {

namespace {
constexpr const wchar_t* kCreateInstance = L"OrvaMediaAPI::Impl::DX11EffectAdjustColor::CreateInstance";
constexpr const wchar_t* kInitialize = L"OrvaMediaAPI::Impl::DX11EffectAdjustColor::Initialize";
constexpr const wchar_t* kCreateDeviceResources = L"OrvaMediaAPI::Impl::DX11EffectAdjustColor::CreateDeviceResources";
constexpr const wchar_t* kOnDeviceReset = L"OrvaMediaAPI::Impl::DX11EffectAdjustColor::OnDeviceReset";
constexpr const wchar_t* kProcess = L"OrvaMediaAPI::Impl::DX11EffectAdjustColor::Process";

constexpr float kPi = 3.1415927f;
constexpr UINT kConstantBufferSize = sizeof(AdjustColorConstants);

// Luminance weights of the grey that saturation pulls towards.
constexpr float kLumaRed = 0.3086f;
constexpr float kLumaGreen = 0.6094f;
constexpr float kLumaBlue = 0.082f;
}  // namespace

int32_t DX11EffectAdjustColor::CreateInstance(LoggerHolder logger, IImageAdjustColor** effect) {
    // The out pointer has to arrive holding null: an interface already in it would be overwritten
    // without being released.
    ORVA_GUARD(effect != nullptr && *effect == nullptr, kCreateInstance);
    return ConstructInstance<DX11EffectAdjustColor>(effect, std::move(logger));
}

// Construction touches no device and so reports 0; the device arrives later, through Initialize.
DX11EffectAdjustColor::DX11EffectAdjustColor(LoggerHolder logger, int32_t* result) : m_logger(std::move(logger)) {
    *result = 0;
}

void* DX11EffectAdjustColor::FindInterface(REFIID iid) {
    // The object has two interface bases, so IUnknown must go through the same one on each query:
    // COM compares IUnknown pointers to tell whether two interfaces belong to one object.
    if (iid == __uuidof(IUnknown)) return static_cast<IImageFilterEffect*>(this);
    if (iid == IID_IImageAdjustColor) return static_cast<IImageAdjustColor*>(this);
    if (iid == IID_IImageFilterEffect) return static_cast<IImageFilterEffect*>(this);
    if (iid == IID_IVideoDeviceEventCallback) return static_cast<IImageFilterEffect*>(this);
    // Yields the class pointer itself rather than an interface, so it is of use only to code that
    // knows this class.
    if (iid == kOwnClassId) return this;
    return nullptr;
}

uint32_t DX11EffectAdjustColor::GetEffectType() { return IMAGE_EFFECT_TYPE_FILTER; }

// Zero is the neutral value of all four settings: contrast 0 is sent as 100, saturation 0 gives an
// identity matrix and tint 0 adds nothing. Negative values count as enabled too.
BOOL DX11EffectAdjustColor::IsEnabled() {
    return (m_brightness.load() != 0 || m_contrast.load() != 0 || m_saturation.load() != 0 || m_tint.load() != 0)
               ? TRUE
               : FALSE;
}

// The setters neither clamp nor lock: a host thread does not wait for a running Process, and the
// value is picked up the next time Process loads it.
void DX11EffectAdjustColor::SetBrightness(int32_t value) { m_brightness.store(value); }
void DX11EffectAdjustColor::SetContrast(int32_t value) { m_contrast.store(value); }
void DX11EffectAdjustColor::SetSaturation(int32_t value) { m_saturation.store(value); }
void DX11EffectAdjustColor::SetTint(int32_t value) { m_tint.store(value); }

// Maps a tint to colour offsets in units of full scale. Tint 50 gives red sin(-0.75 pi) * -90 /
// 255 = 0.25, blue sin(0.25 pi) * 110 / 255 = 0.305 and green 0.25 * -0.4 - 0.305 * 0.2 = -0.16.
// Both sines are odd functions, so -50 gives the same numbers with opposite signs, and 0 gives
// none.
DX11EffectAdjustColor::TintOffsets DX11EffectAdjustColor::ComputeTintOffsets(int32_t tint) {
    const float t = static_cast<float>(tint);
    TintOffsets offsets;
    // Runs three times as fast as the blue curve: over tints 0 to 100 red peaks near 33, crosses
    // zero near 67 and ends at -90 / 255, while blue rises all the way.
    offsets.red = std::sin(((-t) / 100.0f) * 1.5f * kPi) * (-90.0f) / 255.0f;
    offsets.blue = std::sin((t / 100.0f) * 0.5f * kPi) * 110.0f / 255.0f;
    // Derived from the other two offsets, so it has to be computed after them.
    offsets.green = offsets.red * (-0.4f) - offsets.blue * 0.2f;
    return offsets;
}

AdjustColorConstants DX11EffectAdjustColor::BuildConstants(const Settings& settings) {
    AdjustColorConstants constants = {};
    // Unclamped values wrap like the 32-bit field they go into instead of
    // overflowing.
    constants.nContrast = static_cast<int32_t>(static_cast<uint32_t>(settings.contrast) + 100u);
    constants.nBrightness = settings.brightness;

    // The sum is made in 64 bits, so no 32-bit saturation can overflow it. -100 gives 0 (grey), 0
    // gives 1 (unchanged) and 100 gives 2.
    const float s = static_cast<float>(static_cast<int64_t>(settings.saturation) + 100) / 100.0f;
    const float i = 1.0f - s;
    // The three weights add up to 1, so each colour row sums to i + s = 1 and greys keep their
    // value at any saturation. For saturation 50, s is 1.5 and i is -0.5: the red row becomes
    // 1.3457, -0.3047, -0.041.
    const float r = i * kLumaRed, g = i * kLumaGreen, b = i * kLumaBlue;
    // One row per output channel, with the tint offset in the fourth column. The last row hands
    // alpha through unchanged.
    const float rows[4][4] = {
        {r + s, g, b, settings.tint.red},
        {r, g + s, b, settings.tint.green},
        {r, g, b + s, settings.tint.blue},
        {0.0f, 0.0f, 0.0f, 1.0f},
    };
    // Copies 16 floats, row after row, so colorMatrix must keep that size and order.
    std::memcpy(constants.colorMatrix, rows, sizeof(rows));
    constants.bOpposition = settings.inversion ? 1 : 0;
    return constants;
}

// Called with m_lock held. The outcome is judged by the pointer, not by the code GetService
// returns. The old device is dropped first, so a failure leaves m_gpu.device null, which is what
// Process checks.
bool DX11EffectAdjustColor::AcquireDevice(const wchar_t* function) {
    m_gpu.device = nullptr;
    if (m_spVideoDevice)
        m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                    reinterpret_cast<void**>(m_gpu.device.GetAddressOf()));
    if (!m_gpu.device) {
        ORVA_LOG(m_logger, LOG_INFO, function) << L"No D3D device";
        return false;
    }
    // Releases a context still held from before, as when a reset arrives without a loss ahead of
    // it.
    m_gpu.device->GetImmediateContext(m_gpu.context.ReleaseAndGetAddressOf());
    ORVA_GUARD(m_gpu.context, function);
    return true;
}

// The slots that log or make device objects run inside the slot boundary.
int32_t DX11EffectAdjustColor::Initialize(IVideoDevice* device) {
    return ORVA_SLOT_BOUNDARY(m_logger, kInitialize).Run([&] { return _Initialize(device); });
}

int32_t DX11EffectAdjustColor::_Initialize(IVideoDevice* device) {
    // Without a video device there is nothing to bind to: refused, not fatal.
    if (!device) {
        ORVA_LOG(m_logger, LOG_INFO, kInitialize) << L"No D3D device";
        return ERR_NO_DEVICE;
    }
    ORVA_GUARD(device->GetDeviceType() == VIDEO_DEVICE_TYPE_D3D11, kInitialize);
    std::lock_guard<std::mutex> guard(m_lock);

    // Added again after a removal (a menu toggle): the device it works on
    // already. It rebuilds only what it missed while out of the array (a
    // reset it was not told of, a failed first attempt); another device is
    // a broken promise.
    const bool again = m_spVideoDevice != nullptr;
    if (again) {
        ORVA_GUARD(m_spVideoDevice.Get() == device, kInitialize);
        // Nothing was missed while out of the array, so the existing objects are kept and nothing
        // is loaded again.
        if (WorksOnCurrentDevice()) return 0;
        ReleaseDeviceObjects();
    } else {
        ORVA_GUARD(!m_gpu.device, kInitialize);
        // Kept even if a later step fails, so the next Initialize takes the branch above and must
        // be given the same video device.
        m_spVideoDevice = device;
    }
    if (!AcquireDevice(kInitialize)) return ERR_NO_DEVICE;

    const int32_t qr = CreateDeviceResources();
    // The release above set ERR_DEVICE_LOST. Without this store Process would go on refusing after
    // a successful rebuild.
    if (again) m_status = qr;
    if (qr < 0) {
        std::wstring text = Format(L"CreateDeviceResources failed: qr = %d\r\n", qr);
        ORVA_LOG(m_logger, LOG_ERROR, kInitialize) << text;
    }
    return qr;
}

// Needs m_spVideoDevice to be set, as it is on the repeated Initialize that calls this. Comparing
// device pointers catches a reset in which the video device moved to another Direct3D device while
// this effect was not told.
bool DX11EffectAdjustColor::WorksOnCurrentDevice() const {
    if (m_status < 0 || !m_gpu.device || !HasDeviceResources()) return false;
    ComPtr<ID3D11Device> current;
    m_spVideoDevice->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device),
                                reinterpret_cast<void**>(current.GetAddressOf()));
    return current.Get() == m_gpu.device.Get();
}

// Needs m_gpu.device. When the programs fail the constant buffer is not attempted, and
// HasDeviceResources reports the set as incomplete. The vertex buffer is left out because Process
// makes one for its frame.
int32_t DX11EffectAdjustColor::CreateDeviceResources() {
    const int32_t programs =
        LoadQuadPrograms(m_gpu.device.Get(), Programs::FilterAdjustPS, &m_gpu.vertexShader, &m_gpu.inputLayout,
                         &m_gpu.pixelShader, m_logger, kOrvaSourceFile, __LINE__, kCreateDeviceResources);
    if (programs < 0) return programs;

    return ORVA_CHECK(CreateConstantBuffer(m_gpu.device.Get(), kConstantBufferSize, &m_gpu.constantBuffer),
                      ERR_CREATE_RESOURCE, m_logger, kCreateDeviceResources, L"CreateBuffer failed: hr = 0x%.8X");
}

// Leaves out the vertex buffer, which does not exist before the first Process, and the device,
// which the callers test themselves.
bool DX11EffectAdjustColor::HasDeviceResources() const {
    return m_gpu.context && m_gpu.inputLayout && m_gpu.vertexShader && m_gpu.pixelShader && m_gpu.constantBuffer;
}

// Waits for a running Process to finish with the objects. The video device is kept, because the
// reset asks it for the new Direct3D device.
void DX11EffectAdjustColor::OnDeviceLost() {
    std::lock_guard<std::mutex> guard(m_lock);
    ReleaseDeviceObjects();
}

// The caller holds m_lock. The four settings lie outside m_gpu and survive, so the picture looks
// the same after a reset.
void DX11EffectAdjustColor::ReleaseDeviceObjects() {
    m_gpu = DeviceObjects();
    m_status = ERR_DEVICE_LOST;
}

void DX11EffectAdjustColor::OnDeviceReset() {
    ORVA_SLOT_BOUNDARY(m_logger, kOnDeviceReset).RunWithoutResult([&] { _OnDeviceReset(); });
}

void DX11EffectAdjustColor::_OnDeviceReset() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Never initialised: there is no video device to ask, which reads as no
    // Direct3D device.
    if (!AcquireDevice(kOnDeviceReset)) return;
    // Replaces the ERR_DEVICE_LOST of the loss. A failure code stays here and is what Process
    // returns until a later rebuild succeeds.
    m_status = CreateDeviceResources();
    if (m_status < 0) {
        std::wstring text = Format(L"CreateDeviceResources failed: qr = %d", m_status);
        ORVA_LOG(m_logger, LOG_ERROR, kOnDeviceReset) << text;
    }
}

int32_t DX11EffectAdjustColor::Process(IImageFrame* source, IImageFrame* target) {
    return ORVA_SLOT_BOUNDARY(m_logger, kProcess).Run([&] { return _Process(source, target); });
}

int32_t DX11EffectAdjustColor::_Process(IImageFrame* source, IImageFrame* target) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Tested before the status: a loss empties the device as well, so the caller then gets
    // ERR_INVALID_STATE and not ERR_DEVICE_LOST.
    if (!m_gpu.device) {
        ORVA_LOG(m_logger, LOG_ERROR, kProcess) << L"No device, not initialized or device is lost.";
        return ERR_INVALID_STATE;
    }
    if (m_status < 0) {
        ORVA_LOG(m_logger, LOG_ERROR, kProcess) << L"Invalid status: qr_status = " << m_status;
        return m_status;
    }
    // A failed Initialize keeps the device but not every object: refuse
    // rather than draw with what is missing.
    if (!HasDeviceResources()) {
        ORVA_LOG(m_logger, LOG_ERROR, kProcess) << L"No device, not initialized or device is lost.";
        return ERR_INVALID_STATE;
    }

    ORVA_GUARD(source != nullptr && target != nullptr, kProcess);
    ComPtr<ID3D11Texture2D> sourceTexture;
    ComPtr<ID3D11Texture2D> targetTexture;
    source->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(sourceTexture.GetAddressOf()));
    target->GetBuffer(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(targetTexture.GetAddressOf()));
    ORVA_GUARD(sourceTexture && targetTexture, kProcess);
    const SIZE size = source->GetSize();
    const SIZE targetSize = target->GetSize();
    // Sizes must match because the quad below maps source pixels one to one and does no scaling.
    ORVA_GUARD(size.cx == targetSize.cx && size.cy == targetSize.cy, kProcess);

    D3D11_TEXTURE2D_DESC targetDesc = {};
    targetTexture->GetDesc(&targetDesc);
    ComPtr<ID3D11RenderTargetView> targetView;
    HRESULT hr = QuadDrawer::CreateTargetView(m_gpu.device.Get(), targetTexture.Get(), targetDesc.Format, &targetView);
    // The platform may refuse a view at any paint (after a GPU reset, say).
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kProcess,
                                      L"CreateRenderTargetView failed: hr = 0x%.8X"))
        return qr;

    D3D11_TEXTURE2D_DESC sourceDesc = {};
    sourceTexture->GetDesc(&sourceDesc);
    // The texture may be larger than the frame it carries but not smaller. The signs are checked
    // before the casts, which would turn a negative size into a huge unsigned one.
    ORVA_GUARD(size.cx >= 0 && size.cy >= 0 && static_cast<UINT>(size.cx) <= sourceDesc.Width &&
                   static_cast<UINT>(size.cy) <= sourceDesc.Height,
               kProcess);

    // The frame's W x H region of the source, one to one onto the target's.
    const float u = static_cast<float>(size.cx) / static_cast<float>(sourceDesc.Width);
    // Leaves the texture's padding out: a 1080-line frame in a 1088-line texture gives v = 0.9926.
    const float v = static_cast<float>(size.cy) / static_cast<float>(sourceDesc.Height);
    // Covers the whole of clip space, where y points up while v points down; hence the top edge is
    // 1 and pairs with v = 0.
    const Quad quad = QuadDrawer::MakeQuad(-1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 0.0f, u, v);
    hr = QuadDrawer::CreateVertexBuffer(m_gpu.device.Get(), quad, &m_gpu.vertexBuffer);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kProcess,
                                      L"ID3D11Device::CreateBuffer failed: hr = 0x%.8X"))
        return qr;

    Settings settings = {};
    // Loaded one after another, so when a host changes two settings during this sequence, one may
    // show a frame earlier than the other.
    settings.brightness = m_brightness.load();
    settings.contrast = m_contrast.load();
    settings.saturation = m_saturation.load();
    settings.tint = ComputeTintOffsets(m_tint.load());
    settings.inversion = m_inversion;
    const AdjustColorConstants constants = BuildConstants(settings);

    // From here on the immediate context is used, which is not free-threaded; the objects above
    // were created through the device, which is. Declared after guard, so it is released before
    // m_lock.
    MultithreadLock lock(m_gpu.context.Get());

    ComPtr<ID3D11ShaderResourceView> sourceView;
    hr = QuadDrawer::CreateSourceView(m_gpu.device.Get(), sourceTexture.Get(), &sourceView);
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kProcess,
                                      L"CreateShaderResourceView failed: hr = 0x%.8X"))
        return qr;

    hr = WriteConstantBuffer(m_gpu.context.Get(), m_gpu.constantBuffer.Get(), &constants, sizeof(constants));
    if (const int32_t qr = ORVA_CHECK(hr, ERR_CREATE_RESOURCE, m_logger, kProcess,
                                      L"LoadShader failed: hr = 0x%.8X\r\n"))
        return qr;

    // The frame's size, not the texture's, is passed for the drawing area, matching the region the
    // texture coordinates cover.
    QuadPass pass = QuadDrawer::Pass({m_gpu.vertexShader.Get(), m_gpu.inputLayout.Get(), m_gpu.vertexBuffer.Get()},
                                     m_gpu.pixelShader.Get(), sourceView.GetAddressOfConst(), targetView.Get(),
                                     static_cast<float>(size.cx), static_cast<float>(size.cy));
    pass.constants = m_gpu.constantBuffer.Get();
    QuadDrawer::Draw(m_gpu.context.Get(), pass);
    return 0;
}

}  // namespace OrvaMediaAPI::Impl
