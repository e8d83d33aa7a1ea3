/*
 * Looks up one of three held objects by interface identifier, under the single service it knows,
 * and answers other requests with an error code.
 */
#include "host/objects/PresentationContext.h"

#include "OrvaResultCodes.h"

namespace OrvaPlayer::Host {

using namespace OrvaMediaAPI;

int32_t PresentationContext::Reserved3() { return ERR_NOT_IMPLEMENTED; }
int32_t PresentationContext::Reserved4() { return ERR_NOT_IMPLEMENTED; }
int32_t PresentationContext::Reserved5() { return ERR_NOT_IMPLEMENTED; }
int32_t PresentationContext::Reserved6() { return ERR_NOT_IMPLEMENTED; }
int32_t PresentationContext::Reserved7() { return ERR_NOT_IMPLEMENTED; }
int32_t PresentationContext::Reserved8() { return ERR_NOT_IMPLEMENTED; }
int32_t PresentationContext::Reserved9() { return ERR_NOT_IMPLEMENTED; }

int32_t PresentationContext::GetService(REFGUID service, REFIID riid, void** object) {
    if (!object) return ERR_INVALID_ARGUMENT;
    *object = nullptr;
    // The output is already null here, so each refusal below leaves the caller a null pointer.
    if (!IsEqualGUID(service, VIDEO_DEVICE_SERVICE)) return ERR_NO_INTERFACE;
    // An object that was not supplied falls through to the final return, so the caller gets the
    // same error as for an unknown identifier.
    if (IsEqualGUID(riid, IID_IInvalidateSink) && m_sink) {
        m_sink.CopyTo(reinterpret_cast<IInvalidateSink**>(object));
        return 0;
    }
    if (IsEqualGUID(riid, IID_IHostServices) && m_services) {
        m_services.CopyTo(reinterpret_cast<IHostServices**>(object));
        return 0;
    }
    if (IsEqualGUID(riid, IID_IVideoDevice) && m_device) {
        m_device.CopyTo(reinterpret_cast<IVideoDevice**>(object));
        return 0;
    }
    return ERR_NO_INTERFACE;
}

}  // namespace OrvaPlayer::Host
