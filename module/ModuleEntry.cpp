// The module's single export.
#include "module/DX11VideoDeviceFactory.h"

// Callers see the abstract base alone; ownership stays with the module.
extern "C" __declspec(dllexport) OrvaMediaAPI::VideoDeviceFactory* Orva_GetVideoDeviceFactory() {
    return &OrvaMediaAPI::Impl::DX11VideoDeviceFactory::Instance();
}
