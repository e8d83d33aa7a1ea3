// A decoded frame as a hardware decoder hands it over: a frame record whose
// data[0] is the decoder's texture array and data[1] the slice. The record
// is the test's to change; GetAVFrame can be told to fail.
#pragma once

#include <d3d11.h>

#include "IVideoFrame.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"

namespace OrvaTest {

class DXVATextureFrame final : public OrvaMediaAPI::Impl::ComObject<OrvaMediaAPI::IVideoFrame, OrvaMediaAPI::IDecodedFrame> {
public:
    // Takes a reference to `texture` for the frame's life.
    static OrvaMediaAPI::Impl::ComPtr<DXVATextureFrame> Create(ID3D11Texture2D* texture, UINT slice, int32_t width,
                                                               int32_t height);

    OrvaMediaAPI::AVFrame& Record() { return m_record; }
    // GetAVFrame returns this code (and no record when it is negative).
    void FailGetAVFrame(int32_t code) { m_recordResult = code; }

    uint64_t ORVA_CALL GetFrameStamp() override { return 0; }
    OrvaMediaAPI::Hdr10MetaData* ORVA_CALL GetHDR10MetaData(OrvaMediaAPI::Hdr10MetaData* result) override;
    int32_t ORVA_CALL GetAVFrame(OrvaMediaAPI::AVFrame** frame) override;

private:
    DXVATextureFrame(ID3D11Texture2D* texture, UINT slice, int32_t width, int32_t height);
    void* FindInterface(REFIID iid) override;

    OrvaMediaAPI::Impl::ComPtr<ID3D11Texture2D> m_texture;
    OrvaMediaAPI::AVFrame m_record = {};
    int32_t m_recordResult = 0;
};

}  // namespace OrvaTest
