// The swap chain on a window of the video device: one back-buffer canvas per
// presentation, off-screen canvases in the same format, SDR/HDR10 output and
// capture of a canvas as a bitmap file.
#pragma once

#include <d3d11.h>
#include <dxgi1_6.h>

#include <mutex>

#include "Hdr10MetaData.h"
#include "ICanvasChain.h"
#include "IImageFrame.h"
#include "IMemoryBuffer.h"
#include "IVideoDevice.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"
#include "frame/LoggerHolder.h"
#include "output/CanvasCapture.h"

namespace OrvaMediaAPI::Impl {

class DX11VideoDevice;

class DX11CanvasChain final : public ComObject<ICanvasChain> {
public:
    static int32_t CreateInstance(IVideoDevice* device, LoggerHolder logger, ICanvasChain** chain);

    DX11CanvasChain(DX11VideoDevice* device, LoggerHolder logger, int32_t* result);

    // IVideoDeviceEventCallback
    void ORVA_CALL OnDeviceLost() override;
    void ORVA_CALL OnDeviceReset() override;

    // ICanvasChain
    int32_t ORVA_CALL BeginPresent(ICanvas** canvas) override;
    int32_t ORVA_CALL EndPresent(ICanvas* canvas) override;
    int32_t ORVA_CALL CreateCanvas(uint32_t width, uint32_t height, uint32_t tag, ICanvas** canvas) override;
    int32_t ORVA_CALL GetCurrentImage(ICanvas* canvas, OrvaPlayer::Common::IMemoryBuffer** image) override;
    int32_t ORVA_CALL EnableHdr10Output(bool enable) override;
    int32_t ORVA_CALL SetHdr10Metadata(const Hdr10MetaData* metaData) override;

protected:
    void* FindInterface(REFIID iid) override;

private:
    ~DX11CanvasChain() override;

    // The capture's objects, then the swap chain, context and device.
    void ReleaseDeviceObjects();

    int32_t _BeginPresent(ICanvas** canvas);
    int32_t _CreateCanvas(uint32_t width, uint32_t height, uint32_t tag, ICanvas** canvas);
    int32_t _GetCurrentImage(ICanvas* canvas, OrvaPlayer::Common::IMemoryBuffer** image);
    int32_t _EndPresent(ICanvas* canvas);
    int32_t _EnableHdr10Output(bool enable);
    int32_t _SetHdr10Metadata(const Hdr10MetaData* metaData);
    int32_t CreateSwapChain();
    // Without a swap chain the status says why; it must then be a failure.
    int32_t StatusWithoutSwapChain(const wchar_t* function) const;
    // The window this chain's swap chain is on.
    HWND Window() const { return m_window; }
    // After SetWindow, moves the swap chain onto the device's new window.
    void FollowDeviceWindow();
    // Requested, and not refused on the output the window is on now; a new
    // output makes the switch run again.
    bool Hdr10Wanted();
    void ReturnToSdrBuffers();
    int32_t InternalEnableHdr10Output(bool hdr10, bool* refused);
    int32_t GetBackBuffer(ComPtr<ID3D11Texture2D>* buffer, D3D11_TEXTURE2D_DESC* desc);
    int32_t MakeCanvas(ID3D11Texture2D* target, DXGI_FORMAT format, int32_t width, int32_t height, uint32_t tag,
                       ICanvas** canvas);

    LoggerHolder m_logger;
    std::mutex m_lock;
    ComPtr<OrvaPlayer::Common::IMemoryBufferFactory> m_spMemoryBufferFactory;
    int32_t m_status = 0;
    ComPtr<DX11VideoDevice> m_spVideoDevice;
    // Everything made on the device, in the order it is let go, the device
    // last; released by assigning an empty one.
    struct DeviceObjects {
        ComPtr<IDXGISwapChain1> swapChain;
        ComPtr<ID3D11DeviceContext> context;
        ComPtr<ID3D11Device> device;
    };
    DeviceObjects m_gpu;
    HWND m_window = nullptr;
    uint64_t m_windowChanges = 0;  // the device's count when the chain last looked
    bool m_hdr10Output = false;
    // The platform could not show HDR10 on this output: the chain stays in
    // SDR until a new request or until the window is on another output.
    bool m_hdr10Refused = false;
    HMONITOR m_hdr10Display = nullptr;  // the output HDR10 was last tried on
    // A switch that stopped after its resize leaves the buffers in the wanted
    // format with the old colour space; the next BeginPresent must still retry.
    bool m_outputSwitchIncomplete = false;
    Hdr10MetaData m_hdr10MetaData = {};
    CanvasCapture m_capture{m_logger};
};

}  // namespace OrvaMediaAPI::Impl
