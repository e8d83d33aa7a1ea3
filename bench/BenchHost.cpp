/*
 * Loads the renderer module at run time, gets its factory through the exported function and makes
 * a video device on a window of its own. The D3D11 device and immediate context are then taken
 * from that video device, and the GPU wait runs on them.
 */
#include "bench/BenchHost.h"

#include <cstdio>

#include "OrvaResultCodes.h"

namespace OrvaBench {

using namespace OrvaMediaAPI;

BenchHost::BenchHost(int windowWidth, int windowHeight) : m_window(windowWidth, windowHeight) {
    HMODULE module = LoadLibraryW(L"OrvaDX11Renderer.dll");
    using GetFactory = VideoDeviceFactory* (*)();
    auto entry = module ? reinterpret_cast<GetFactory>(
                              reinterpret_cast<void*>(GetProcAddress(module, "Orva_GetVideoDeviceFactory")))
                        : nullptr;
    if (!entry) {
        Fail("Loading OrvaDX11Renderer.dll", -1);
        return;
    }
    m_factory = entry();
    ComPtr<IVideoDevice> device;
    int32_t qr = m_factory->CreateVideoDevice(m_window.Handle64(), nullptr, device.GetAddressOf());
    if (qr < 0) {
        Fail("CreateVideoDevice", qr);
        return;
    }
    device->GetService(VIDEO_DEVICE_SERVICE, __uuidof(ID3D11Device), reinterpret_cast<void**>(m_d3d.GetAddressOf()));
    if (!m_d3d) {
        Fail("GetService ID3D11Device", ERR_NO_DEVICE);
        return;
    }
    m_d3d->GetImmediateContext(m_context.GetAddressOf());
    // Assigned last, because Ready() tests this pointer: any early return above leaves it null.
    m_device = device;
}

void BenchHost::WaitForGpu() {
    D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    ComPtr<ID3D11Query> query;
    if (FAILED(m_d3d->CreateQuery(&desc, query.GetAddressOf()))) return;
    m_context->End(query.Get());
    BOOL done = FALSE;
    // GetData returns S_FALSE until the GPU has passed the event; flag 0 lets it flush queued
    // commands, so the loop needs no Flush. An error code also ends it.
    while (m_context->GetData(query.Get(), &done, sizeof(done), 0) == S_FALSE) {
    }
}

int BenchHost::Fail(const char* what, int32_t code) {
    std::fprintf(stderr, "%s failed: %d\n", what, code);
    return 1;
}

}  // namespace OrvaBench
