// A render target handed to the host: the swap chain's back buffer for one
// presentation, or an off-screen texture. The canvas chain makes canvases;
// the presenter and the capture reach the target, view and format through
// the accessors below after OwnObject<DX11Canvas> of the ICanvas they are given.
#pragma once

#include <d3d11.h>

#include <mutex>

#include "ICanvas.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"
#include "frame/OwnObject.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class DX11Canvas final : public ComObject<ICanvas> {
public:
    // Answered with the DX11Canvas itself (OwnObject); never given to hosts.
    static constexpr GUID kOwnClassId = {0xF97AD5A9, 0x9165, 0x4A65, {0xA4, 0x6F, 0x28, 0x55, 0x8B, 0xC0, 0x4D, 0xF7}};

    // Keeps a reference to each of device, context, target and view that is
    // not null. The format starts at 0: the creator sets it right after.
    static int32_t CreateInstance(const LoggerHolder& logger, ID3D11Device* device, ID3D11DeviceContext* context,
                                  ID3D11Texture2D* target, ID3D11RenderTargetView* view, SIZE size, uint32_t tag,
                                  DX11Canvas** canvas);

    DX11Canvas(const LoggerHolder& logger, ID3D11Device* device, ID3D11DeviceContext* context,
               ID3D11Texture2D* target, ID3D11RenderTargetView* view, SIZE size, uint32_t tag, int32_t* result);

    SIZE* ORVA_CALL GetSize(SIZE* result) override;
    using ICanvas::GetSize;
    void ORVA_CALL Clear(const RECT* rect, uint32_t colour) override;
    uint32_t ORVA_CALL GetTag() override;

    // No reference is added by these.
    ID3D11Texture2D* Target() const { return m_spTarget.Get(); }
    ID3D11Device* Device() const { return m_spDevice.Get(); }
    ID3D11DeviceContext* Context() const { return m_spContext.Get(); }
    ID3D11RenderTargetView* View() const { return m_spView.Get(); }
    DXGI_FORMAT Format() const { return m_format; }
    void SetFormat(DXGI_FORMAT format) { m_format = format; }

    // A canvas kept from before a device reset holds the old device's texture
    // and view, which must not reach `device`'s context. Returns 0, or
    // ERR_INVALID_ARGUMENT after a level 1 message of `function`.
    int32_t CheckDevice(ID3D11Device* device, const LoggerHolder& logger, const wchar_t* file, int32_t line,
                        const wchar_t* function) const;

protected:
    void* FindInterface(REFIID iid) override;

private:
    ~DX11Canvas() override = default;

    LoggerHolder m_logger;
    SIZE m_size = {};
    std::mutex m_lock;
    uint32_t m_tag = 0;
    ComPtr<ID3D11Texture2D> m_spTarget;
    ComPtr<ID3D11Device> m_spDevice;
    ComPtr<ID3D11DeviceContext> m_spContext;
    ComPtr<ID3D11RenderTargetView> m_spView;
    DXGI_FORMAT m_format = DXGI_FORMAT_UNKNOWN;
};

}  // namespace OrvaMediaAPI::Impl
