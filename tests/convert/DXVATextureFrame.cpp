/*
 * Presents a texture slice as a decoded frame: the constructor fills one record, which GetAVFrame
 * lends out by pointer, so that pointer is good only while the frame lives.
 */
#include "tests/convert/DXVATextureFrame.h"

#include <cstdint>

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

ComPtr<DXVATextureFrame> DXVATextureFrame::Create(ID3D11Texture2D* texture, UINT slice, int32_t width, int32_t height) {
    return ComPtr<DXVATextureFrame>::Attach(new DXVATextureFrame(texture, slice, width, height));
}

DXVATextureFrame::DXVATextureFrame(ID3D11Texture2D* texture, UINT slice, int32_t width, int32_t height)
    : m_texture(texture) {
    m_record.data[0] = reinterpret_cast<uint8_t*>(texture);
    // The slice number itself is stored as the pointer value and must never be dereferenced.
    m_record.data[1] = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(slice));
    m_record.width = width;
    m_record.height = height;
    m_record.format = OrvaMediaAPI::AV_FRAME_FORMAT_D3D11;
}

void* DXVATextureFrame::FindInterface(REFIID iid) {
    // Both bases derive from IUnknown, so one is fixed here to give the object a single COM
    // identity.
    if (iid == IID_IUnknown) return static_cast<OrvaMediaAPI::IVideoFrame*>(this);
    if (iid == OrvaMediaAPI::IID_IDecodedFrame) return static_cast<OrvaMediaAPI::IDecodedFrame*>(this);
    return nullptr;
}

OrvaMediaAPI::Hdr10MetaData* DXVATextureFrame::GetHDR10MetaData(OrvaMediaAPI::Hdr10MetaData* result) {
    *result = {};
    return result;
}

int32_t DXVATextureFrame::GetAVFrame(OrvaMediaAPI::AVFrame** frame) {
    *frame = m_recordResult < 0 ? nullptr : &m_record;
    return m_recordResult;
}

}  // namespace OrvaTest
