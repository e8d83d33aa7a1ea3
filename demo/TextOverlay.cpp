/*
 * Draws white text on black into a GDI bitmap and reads the result back as coverage, from which it
 * builds pixels with their own alpha. GDI does not supply a usable alpha channel, hence the
 * detour. The box is measured first, because the bitmap and the returned pixels share its size.
 */
#include "demo/TextOverlay.h"

#include <windows.h>

#include <algorithm>

namespace OrvaDemo {

std::vector<uint32_t> TextOverlay::Render(const std::vector<std::wstring>& lines, int textHeight, int* width,
                                          int* height) {
    HDC dc = CreateCompatibleDC(nullptr);
    // A negative height asks for the character height rather than the cell height, which includes
    // internal leading.
    HFONT font = CreateFontW(-textHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int margin = std::max(2, textHeight / 3);
    // Starts at 1 so that the box keeps a positive width when there are no lines or only empty
    // ones.
    int textWidth = 1;
    for (const std::wstring& line : lines) {
        SIZE extent = {};
        GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &extent);
        textWidth = std::max(textWidth, static_cast<int>(extent.cx));
    }
    *width = textWidth + 2 * margin;
    *height = static_cast<int>(lines.size()) * textHeight + 2 * margin;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = *width;
    info.bmiHeader.biHeight = -*height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Zero is fully transparent, so if the bitmap cannot be made the caller still gets a buffer
    // matching the reported size, with nothing visible in it.
    std::vector<uint32_t> pixels(static_cast<size_t>(*width) * *height, 0);
    if (bitmap && bits) {
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        memset(bits, 0, pixels.size() * 4);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        for (size_t i = 0; i < lines.size(); ++i)
            TextOutW(dc, margin, margin + static_cast<int>(i) * textHeight, lines[i].c_str(),
                     static_cast<int>(lines[i].size()));
        // GDI may batch drawing calls; they must be finished before the bitmap's memory is read
        // directly.
        GdiFlush();
        const uint32_t* drawn = static_cast<const uint32_t*>(bits);
        // White text over black: the grey level is the text's coverage.
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t grey = std::max({drawn[i] & 0xFF, (drawn[i] >> 8) & 0xFF, (drawn[i] >> 16) & 0xFF});
            // Runs from the box's 160 where there is no text to 255 on solid text; a grey of 128
            // gives 160 + 47 = 207.
            const uint32_t alpha = kBoxAlpha + grey * (255 - kBoxAlpha) / 255;
            pixels[i] = alpha << 24 | grey << 16 | grey << 8 | grey;
        }
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteDC(dc);
    return pixels;
}

}  // namespace OrvaDemo
