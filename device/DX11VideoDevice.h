// The one Direct3D 11 device and immediate context of the module, with the
// adapter's identity and the decoding and HDR capabilities found for it.
#pragma once

#include <d3d11.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "IAttributes.h"
#include "ICardType.h"
#include "IVideoDevice.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"
#include "frame/OwnObject.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class DX11VideoDevice final : public ComObject<IVideoDevice, ICardType> {
public:
    // Answered with the DX11VideoDevice itself (OwnObject); never given to hosts.
    static constexpr GUID kOwnClassId = {0xBC782F1C, 0xA516, 0x4F25, {0xA2, 0x53, 0x3D, 0x03, 0xD9, 0x45, 0x86, 0x86}};

    static int32_t CreateInstance(uint64_t window, OrvaPlayer::Common::IAttributes* attributes, LoggerHolder&& logger,
                                  IVideoDevice** device);

    DX11VideoDevice(uint64_t window, OrvaPlayer::Common::IAttributes* attributes, LoggerHolder&& logger,
                    int32_t* result);

    // IVideoDevice
    uint32_t ORVA_CALL GetDeviceType() override;
    uint32_t ORVA_CALL GetDecodingCaps() override;
    int32_t ORVA_CALL GetService(REFGUID service, REFIID riid, void** object) override;
    int32_t ORVA_CALL ResetDevice() override;
    int32_t ORVA_CALL GetAdapterDescription(BSTR* description) override;
    uint32_t ORVA_CALL GetHdrCaps() override;
    int32_t ORVA_CALL SetWindow(uint64_t window) override;
    // The host's video window, which new canvas chains present into, with
    // the number of SetWindow calls that changed it: a chain follows a
    // change it has not seen yet.
    struct WindowState {
        uint64_t window;
        uint64_t changes;
    };
    WindowState CurrentWindow() {
        std::lock_guard<std::mutex> lock(m_lock);
        return WindowState{m_window, m_windowChanges};
    }
    // Which windows have a chain's swap chain on them, so that a chain
    // following SetWindow never moves onto a window another chain uses.
    void TakeWindow(uint64_t window);
    void LeaveWindow(uint64_t window);
    // Moves one chain's hold from `from` to `to`; false when `to` is held.
    bool MoveToWindow(uint64_t from, uint64_t to);

    // ICardType
    bool ORVA_CALL IsNvidiaCard() override;
    bool ORVA_CALL IsIntelCard() override;

private:
    ~DX11VideoDevice() override;
    void* FindInterface(REFIID iid) override;

    int32_t TryCreateDevices();
    int32_t _CreateDevices();
    void ReleaseDevices();
    int32_t _TryResetDevice();
    int32_t _GetService(REFGUID service, REFIID riid, void** object);
    int32_t _GetAdapterDescription(BSTR* description);
    void CheckHardwareDecoding();
    void CheckHdrCapabilities();

    uint64_t m_window;
    uint64_t m_windowChanges = 0;
    std::vector<uint64_t> m_heldWindows;  // one entry per chain
    LoggerHolder m_logger;
    std::mutex m_lock;
    uint32_t m_decodingCaps = 0;
    uint32_t m_hdrCaps = 0;
    D3D_FEATURE_LEVEL m_featureLevel = D3D_FEATURE_LEVEL_11_0;
    ComPtr<ID3D11Device> m_spD3D11Device;
    ComPtr<ID3D11DeviceContext> m_spImmediateContext;
    std::wstring m_adapterDescription;
    uint32_t m_vendor = 0;
    // Read without the lock by IsNvidiaCard/IsIntelCard while a reset may run.
    std::atomic<bool> m_nvidiaCard{false};
    std::atomic<bool> m_intelCard{false};
    bool m_hdrRequired = false;
};

}  // namespace OrvaMediaAPI::Impl
