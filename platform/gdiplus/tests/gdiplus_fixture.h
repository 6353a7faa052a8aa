// GDI+ started for the test's life, and images written by the tests themselves.
#pragma once
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../win32/gdi/tests/canvas.h"
#include "gdiplus.h"

namespace gdiplus_test {

class GdiplusTest : public ::testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

    static std::string OutPath(const std::string &name) { return std::string(KLEVRA_BINARY_ROOT) + "/" + name; }

    // A wide path for the GDI+ file constructors (ASCII paths only).
    static std::vector<WCHAR> Wide(const std::string &path) {
        std::vector<WCHAR> w(path.begin(), path.end());
        w.push_back(0);
        return w;
    }

    // Writes a PNG from straight (non-premultiplied) ARGB rows.
    static std::string WritePng(const std::string &name, int width, int height, const std::vector<uint32_t> &argb) {
        cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_surface_flush(s);
        for (int y = 0; y < height; ++y) {
            uint8_t *data = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
            auto *row = reinterpret_cast<uint32_t *>(data);
            for (int x = 0; x < width; ++x) {
                const uint32_t c = argb[static_cast<size_t>(y) * width + x], a = c >> 24;
                auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
                row[x] = (a << 24) | (pm((c >> 16) & 0xFF) << 16) | (pm((c >> 8) & 0xFF) << 8) | pm(c & 0xFF);
            }
        }
        cairo_surface_mark_dirty(s);
        const std::string path = OutPath(name);
        EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);
        return path;
    }

    ULONG_PTR token_ = 0;
};

}  // namespace gdiplus_test
