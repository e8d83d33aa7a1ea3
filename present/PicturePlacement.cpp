/*
 * Works out where a picture lands in a canvas and which part of its texture each corner of the
 * destination quad samples. GetDisplaySize gives the shape to show, PlacePicture centres such a
 * size in the canvas, and ComputeTexCoords gives the matching crop and orientation. Mode 2 needs
 * both halves: PlacePicture fills the canvas and ComputeTexCoords crops the texture so that the
 * shape is kept.
 */
#include "present/PicturePlacement.h"

#include <utility>

namespace OrvaMediaAPI::Impl {

namespace {

// Products of sizes are formed in 64 bits so that no input can overflow them;
// within the range of real sizes the results equal the 32-bit ones.
int32_t Abs32(int32_t value) { return static_cast<int32_t>(value < 0 ? -static_cast<int64_t>(value) : value); }

uint32_t Degrees(uint32_t rotation) {
    switch (rotation) {
        case 1: return 90;
        case 2: return 180;
        case 3: return 270;
        default: return 0;
    }
}

// Cross-multiplying compares the shapes without rounding; the shorter side is then cut to whole
// pixels. A 1920x800 picture in a 1280x720 canvas is limited by width and becomes 1280x533.
SIZE FitRule(int64_t cw, int64_t ch, int64_t pw, int64_t ph) {
    if (cw * ph < ch * pw) return SIZE{static_cast<LONG>(cw), static_cast<LONG>(cw * ph / pw)};
    return SIZE{static_cast<LONG>(ch * pw / ph), static_cast<LONG>(ch)};
}

}  // namespace

bool IsValidDisplayMode(uint32_t mode) { return mode >= 1 && mode <= 6; }

uint32_t CombineRotation(uint32_t a, uint32_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    // Values above 3 count as 0 degrees here. Rotations 3 and 2 give (270 + 180) % 360 = 90, so 1.
    return ((Degrees(a) + Degrees(b)) % 360) / 90;
}

bool IsUsableAspectRatio(int32_t numerator, int32_t denominator) {
    if (numerator <= 0 || denominator <= 0) return false;
    const int64_t n = numerator;
    const int64_t d = denominator;
    return n <= 16 * d && d <= 16 * n;
}

SIZE GetDisplaySize(SIZE frame, int32_t aspectNumerator, int32_t aspectDenominator, uint32_t rotation) {
    int32_t width = Abs32(frame.cx);
    int32_t height = Abs32(frame.cy);
    if (IsUsableAspectRatio(aspectNumerator, aspectDenominator)) {
        // The ratio describes the whole picture, not one pixel: height is kept and width replaced.
        // 720x576 at 16:9 becomes 1024x576, and the turn below swaps that result.
        width = static_cast<int32_t>(static_cast<int64_t>(aspectNumerator) * height / aspectDenominator);
    }
    if (rotation == 1 || rotation == 3) return SIZE{height, width};
    return SIZE{width, height};
}

RECT PlacePicture(SIZE canvas, SIZE picture, uint32_t mode) {
    const int64_t cw = canvas.cx;
    const int64_t ch = canvas.cy;
    const int64_t pw = picture.cx;
    const int64_t ph = Abs32(picture.cy);
    // Only the picture's size is divided by; a canvas without area still gets
    // its (empty) centred rectangle. Negative sizes have no place at all.
    if (cw < 0 || ch < 0 || pw <= 0 || ph <= 0) return RECT{0, 0, 0, 0};

    SIZE size{static_cast<LONG>(pw), static_cast<LONG>(ph)};
    switch (mode) {
        case 2:
        case 3: size = SIZE{static_cast<LONG>(cw), static_cast<LONG>(ch)}; break;
        case 4:
            // The picture's own shape is ignored here. A 1920x1200 canvas gives 17280 < 19200, so
            // 1920x1080, placed from row 60 to row 1140.
            size = cw * 9 < ch * 16 ? SIZE{static_cast<LONG>(cw), static_cast<LONG>(cw * 9 / 16)}
                                    : SIZE{static_cast<LONG>(ch * 16 / 9), static_cast<LONG>(ch)};
            break;
        case 5:
            size = cw * 3 < ch * 4 ? SIZE{static_cast<LONG>(cw), static_cast<LONG>(cw * 3 / 4)}
                                   : SIZE{static_cast<LONG>(ch * 4 / 3), static_cast<LONG>(ch)};
            break;
        case 6:
            if (!(pw <= cw && ph <= ch)) size = FitRule(cw, ch, pw, ph);
            break;
        default: size = FitRule(cw, ch, pw, ph); break;  // 1, and any unknown mode
    }

    RECT rect;
    // An odd remainder leaves its extra pixel on the right or bottom: 533 rows in 720 start at 93
    // and leave 94 below.
    rect.left = size.cx < cw ? static_cast<LONG>((cw - size.cx) / 2) : 0;
    rect.top = size.cy < ch ? static_cast<LONG>((ch - size.cy) / 2) : 0;
    rect.right = rect.left + size.cx;
    rect.bottom = rect.top + size.cy;
    return rect;
}

TexCoordSet ComputeTexCoords(SIZE frame, SIZE canvas, uint32_t rotation, bool mirror, bool flip, uint32_t mode) {
    float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;

    const int64_t pw = frame.cx, ph = frame.cy, cw = canvas.cx, ch = canvas.cy;
    if (mode == 2 && pw > 0 && ph > 0 && cw > 0 && ch > 0) {
        int64_t sw, sh;
        if (cw * ph < pw * ch) {
            sw = pw * ch / ph;
            sh = ch;
        } else {
            sw = cw;
            sh = cw * ph / pw;
        }
        // At most one axis is cropped, equally on both sides. A 1920x1080 frame over a 1080x1080
        // canvas keeps u from 0.21875 to 0.78125.
        if (sw > cw) {
            float d = static_cast<float>(sw - cw) / static_cast<float>(sw) * 0.5f;
            left = d;
            right = 1.0f - d;
        }
        if (sh > ch) {
            float e = static_cast<float>(sh - ch) / static_cast<float>(sh) * 0.5f;
            top = e;
            bottom = 1.0f - e;
        }
    }

    const TexCoord lt{left, top}, rt{right, top}, lb{left, bottom}, rb{right, bottom};
    TexCoordSet set;
    switch (rotation) {
        // The quad's top-left corner samples the texture's bottom-left, which shows the picture
        // turned a quarter clockwise.
        case 1: set = {lb, lt, rb, rt}; break;
        case 2: set = {rb, lb, rt, lt}; break;
        case 3: set = {rt, rb, lt, lb}; break;
        default: set = {lt, rt, lb, rb}; break;  // 0, and anything above 3
    }
    // Swapping after the rotation makes mirror and flip act on the axes of the quad, not on those
    // of the texture.
    if (mirror) {
        std::swap(set[0], set[1]);
        std::swap(set[2], set[3]);
    }
    if (flip) {
        std::swap(set[0], set[2]);
        std::swap(set[1], set[3]);
    }
    return set;
}

}  // namespace OrvaMediaAPI::Impl
