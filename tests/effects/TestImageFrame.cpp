/*
 * Backs the image frame interface with one texture and a size stored beside it, both set at
 * construction. Both Create overloads end in the same constructor, GetBuffer hands the texture
 * out, and Update is refused with a result code.
 */
#include "tests/effects/TestImageFrame.h"

#include "OrvaResultCodes.h"

namespace OrvaTest {

using OrvaMediaAPI::Impl::ComPtr;

ComPtr<TestImageFrame> TestImageFrame::Create(ID3D11Texture2D* texture, LONG width, LONG height) {
    // A new object starts with one reference; Attach takes it over without adding another.
    return ComPtr<TestImageFrame>::Attach(new TestImageFrame(texture, SIZE{width, height}));
}

ComPtr<TestImageFrame> TestImageFrame::Create(ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    return Create(texture, LONG(desc.Width), LONG(desc.Height));
}

SIZE* TestImageFrame::GetSize(SIZE* result) {
    *result = m_size;
    return result;
}

void TestImageFrame::GetAspectRatio(int32_t* numerator, int32_t* denominator) {
    *numerator = 0;
    *denominator = 0;
}

int32_t TestImageFrame::GetBuffer(REFIID riid, void** buffer) {
    *buffer = nullptr;
    // The id is checked first, so a wrong riid gives ERR_INVALID_STATE even when there is no
    // texture.
    if (riid != __uuidof(ID3D11Texture2D)) return OrvaMediaAPI::ERR_INVALID_STATE;
    if (!m_texture) return OrvaMediaAPI::ERR_NO_INTERFACE;
    // On success the caller owns the reference QueryInterface added.
    return SUCCEEDED(m_texture->QueryInterface(riid, buffer)) ? 0 : OrvaMediaAPI::ERR_NO_INTERFACE;
}

int32_t TestImageFrame::Update(const void*, int32_t, int32_t, int32_t, bool, const RECT*, uint32_t) {
    return OrvaMediaAPI::ERR_NOT_IMPLEMENTED;
}

OrvaMediaAPI::Hdr10MetaData* TestImageFrame::GetHDR10MetaData(OrvaMediaAPI::Hdr10MetaData* result) {
    *result = {};
    return result;
}

void* TestImageFrame::FindInterface(REFIID iid) {
    if (iid == __uuidof(IUnknown) || iid == OrvaMediaAPI::IID_IImageFrame) return static_cast<IImageFrame*>(this);
    return nullptr;
}

}  // namespace OrvaTest
