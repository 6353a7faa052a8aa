// Test canvas: a 32-bit DIB section selected into a memory DC, with direct pixel reads.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "gdi/host.h"
#include "wingdi.h"

namespace gdi_test {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive; empty when nothing
    bool Empty() const { return right <= left || bottom <= top; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class Canvas {
public:
    Canvas(int width, int height, bool bottomUp = false, COLORREF fill = RGB(255, 255, 255))
        : width_(width), height_(height) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = bottomUp ? height : -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits_), nullptr, 0);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bitmap_);
        bottomUp_ = bottomUp;
        Fill(fill);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    HDC Dc() const { return dc_; }
    HBITMAP Bitmap() const { return bitmap_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t *Bits() const { return bits_; }

    void Fill(COLORREF c) {
        HBRUSH brush = CreateSolidBrush(c);
        RECT r{0, 0, width_, height_};
        FillRect(dc_, &r, brush);
        DeleteObject(brush);
    }
    // The logical pixel as COLORREF, read from the DIB memory.
    COLORREF At(int x, int y) const {
        const uint32_t p = bits_[static_cast<size_t>(bottomUp_ ? height_ - 1 - y : y) * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Bounding box of the pixels that differ from `background`.
    Box Ink(COLORREF background = RGB(255, 255, 255)) const {
        Box b{width_, height_, 0, 0};
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (At(x, y) != background) {
                    b.left = std::min(b.left, x);
                    b.top = std::min(b.top, y);
                    b.right = std::max(b.right, x + 1);
                    b.bottom = std::max(b.bottom, y + 1);
                }
        if (b.right == 0) return Box{};
        return b;
    }
    // Saves the canvas under the build tree for people to look at.
    void Save(const std::string &name) const {
        gdi::SaveBitmapPng(bitmap_, std::string(KLEVRA_BINARY_ROOT) + "/" + name + ".png");
    }

private:
    int width_, height_;
    bool bottomUp_ = false;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t *bits_ = nullptr;
};

inline int Channel(COLORREF c, int i) { return static_cast<int>((c >> (8 * i)) & 0xFF); }

// True when every channel of a is within `tolerance` of b.
inline bool Near(COLORREF a, COLORREF b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(Channel(a, i) - Channel(b, i)) > tolerance) return false;
    return true;
}

}  // namespace gdi_test
