// Brightness, contrast, saturation and tint of a picture, as one pass of
// FILTERAJUSTPS from a source image frame into a target of the same size.
// The host creates it through the factory and puts it into the presenter's
// effect array; the presenter initialises it and forwards device events.
//
// Lock: m_lock covers Initialize, Process and the device events, since a host
// may send device events to every object it holds while its window thread
// paints. Order: the presenter's lock (around Paint and its forwarded events),
// then m_lock, then the device's multithread protection.
#pragma once

#include <d3d11.h>

#include <atomic>
#include <mutex>

#include "IImageAdjustColor.h"
#include "IImageFilterEffect.h"
#include "IVideoDevice.h"
#include "effects/AdjustColorConstants.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class DX11EffectAdjustColor final : public ComObject<IImageFilterEffect, IImageAdjustColor> {
public:
    // Hands out the IImageAdjustColor side.
    static int32_t CreateInstance(LoggerHolder logger, IImageAdjustColor** effect);
    // Answered with the object itself (OwnObject): the presenter may give
    // this effect, and no host's, the input frame to read.
    static constexpr GUID kOwnClassId = {0x5C2E8B31, 0x7D4A, 0x4E0F, {0x9B, 0x16, 0xA2, 0x3C, 0x58, 0xE7, 0x41, 0xD9}};

    DX11EffectAdjustColor(LoggerHolder logger, int32_t* result);

    // IVideoDeviceEventCallback
    void ORVA_CALL OnDeviceLost() override;
    void ORVA_CALL OnDeviceReset() override;

    // IImageEffect
    uint32_t ORVA_CALL GetEffectType() override;
    BOOL ORVA_CALL IsEnabled() override;
    int32_t ORVA_CALL Initialize(IVideoDevice* device) override;

    // IImageFilterEffect
    int32_t ORVA_CALL Process(IImageFrame* source, IImageFrame* target) override;

    // IImageAdjustColor
    void ORVA_CALL SetBrightness(int32_t value) override;
    void ORVA_CALL SetContrast(int32_t value) override;
    void ORVA_CALL SetSaturation(int32_t value) override;
    void ORVA_CALL SetTint(int32_t value) override;

    // The colour added for a tint, per channel (added as the alpha column of
    // the colour matrix).
    struct TintOffsets {
        float red, green, blue;
    };
    static TintOffsets ComputeTintOffsets(int32_t tint);

    struct Settings {
        int32_t brightness, contrast, saturation;
        TintOffsets tint;
        bool inversion;
    };
    static AdjustColorConstants BuildConstants(const Settings& settings);

private:
    ~DX11EffectAdjustColor() override = default;
    void* FindInterface(REFIID iid) override;

    int32_t _Initialize(IVideoDevice* device);
    void _OnDeviceReset();
    int32_t _Process(IImageFrame* source, IImageFrame* target);

    // Takes the video device's Direct3D device and its immediate context;
    // false (after "No D3D device") when there is none.
    bool AcquireDevice(const wchar_t* function);
    int32_t CreateDeviceResources();
    bool HasDeviceResources() const;
    // Initialised, complete and on the video device's current Direct3D device.
    bool WorksOnCurrentDevice() const;
    // What a device loss drops; the status becomes ERR_DEVICE_LOST.
    void ReleaseDeviceObjects();

    // Released in reverse order on destruction: constant buffer first, the
    // logger last.
    LoggerHolder m_logger;
    ComPtr<IVideoDevice> m_spVideoDevice;
    // Everything made on the device, in the order it is let go; released by
    // assigning an empty one.
    struct DeviceObjects {
        ComPtr<ID3D11Device> device;
        ComPtr<ID3D11DeviceContext> context;
        ComPtr<ID3D11InputLayout> inputLayout;
        ComPtr<ID3D11PixelShader> pixelShader;
        ComPtr<ID3D11VertexShader> vertexShader;
        ComPtr<ID3D11Buffer> vertexBuffer;
        ComPtr<ID3D11Buffer> constantBuffer;
    };
    DeviceObjects m_gpu;

    int32_t m_status = 0;
    const bool m_inversion = false;
    // Written by the host from any thread; Process reads each once per frame.
    // The tint offsets are derived from the tint read then, so one frame never
    // mixes the offsets of two tints.
    std::atomic<int32_t> m_brightness{0};
    std::atomic<int32_t> m_contrast{0};
    std::atomic<int32_t> m_saturation{0};
    std::atomic<int32_t> m_tint{0};

    std::mutex m_lock;
};

}  // namespace OrvaMediaAPI::Impl
