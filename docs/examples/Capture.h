// Saving what a canvas shows as a BMP file. Call it between BeginPresent and
// EndPresent with the canvas BeginPresent gave (after Paint), or with an
// off-screen canvas of CreateCanvas.
#pragma once

#include <cstdio>

#include "OrvaMediaAPI.h"

namespace Host {

inline int32_t SaveCanvasAsBmp(OrvaMediaAPI::ICanvasChain* chain, OrvaMediaAPI::ICanvas* canvas, const char* path) {
    OrvaPlayer::Common::IMemoryBuffer* bmp = nullptr;  // must be null going in
    const int32_t qr = chain->GetCurrentImage(canvas, &bmp);
    if (qr != 0) return qr;  // nothing was stored; ERR_DEVICE_LOST while lost
    FILE* file = std::fopen(path, "wb");
    const bool written = file && std::fwrite(bmp->GetData(), 1, bmp->GetSize(), file) == bmp->GetSize();
    if (file) std::fclose(file);
    bmp->Release();  // the buffer came from the host library's factory
    return written ? 0 : OrvaMediaAPI::ERR_FAILED;
}

}  // namespace Host
