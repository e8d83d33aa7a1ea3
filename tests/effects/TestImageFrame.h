// A stand-in image frame: a texture and the size it claims, which may be
// smaller than the texture.
#pragma once

#include <d3d11.h>

#include "IImageFrame.h"
#include "frame/ComObject.h"
#include "frame/ComPtr.h"

namespace OrvaTest {

// Final, with a private constructor, so instances come from Create and live by their reference
// count.
class TestImageFrame final : public OrvaMediaAPI::Impl::ComObject<OrvaMediaAPI::IImageFrame> {
public:
    // Stores width and height as given, without comparing them with the texture: a 64x64 texture
    // may claim 40x30, and GetSize then answers 40x30.
    static OrvaMediaAPI::Impl::ComPtr<TestImageFrame> Create(ID3D11Texture2D* texture, LONG width, LONG height);
    // The texture's own size.
    static OrvaMediaAPI::Impl::ComPtr<TestImageFrame> Create(ID3D11Texture2D* texture);

    OrvaPlayer::Common::IAttributes* ORVA_CALL GetAttributes() override { return nullptr; }
    // Writes through result and returns the same pointer, so result must not be null.
    SIZE* ORVA_CALL GetSize(SIZE* result) override;
    // Answers 0:0, so a caller must not divide by the denominator.
    void ORVA_CALL GetAspectRatio(int32_t* numerator, int32_t* denominator) override;
    uint32_t ORVA_CALL GetRotation() override { return 0; }
    uint32_t ORVA_CALL GetFlip() override { return 0; }
    // Hands out the texture for the ID3D11Texture2D id alone; buffer is cleared before the checks,
    // so a refused caller finds null there.
    int32_t ORVA_CALL GetBuffer(REFIID riid, void** buffer) override;
    uint32_t ORVA_CALL GetPixel(int32_t x, int32_t y) override { return 0; }
    int32_t ORVA_CALL Update(const void* pixels, int32_t width, int32_t height, int32_t pitch, bool topDown,
                             const RECT* rects, uint32_t rectCount) override;
    void ORVA_CALL SetHDR10MetaData(OrvaMediaAPI::Hdr10MetaData metaData) override {}
    OrvaMediaAPI::Hdr10MetaData* ORVA_CALL GetHDR10MetaData(OrvaMediaAPI::Hdr10MetaData* result) override;

private:
    TestImageFrame(ID3D11Texture2D* texture, SIZE size) : m_texture(texture), m_size(size) {}
    void* FindInterface(REFIID iid) override;

    OrvaMediaAPI::Impl::ComPtr<ID3D11Texture2D> m_texture;
    SIZE m_size;
};

}  // namespace OrvaTest
