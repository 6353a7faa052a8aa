// Image files: PNG (libpng), JPEG (libjpeg) and BMP (read here: a plain format) into premultiplied
// ARGB32 Cairo surfaces; PNG out for screenshots.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

// INT32 comes from basetsd.h; keep libjpeg from declaring its own.
#define XMD_H
#include <jpeglib.h>
#include <png.h>

#include "gdi/objects.h"

namespace gdi {

namespace {

uint32_t Premultiply(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    if (a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

cairo_surface_t *NewArgb(int width, int height) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    return s;
}

uint32_t *Row(cairo_surface_t *s, int y) {
    return reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(s) +
                                        static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
}

cairo_surface_t *DecodePngImage(png_image &image);

cairo_surface_t *DecodePng(const std::string &path) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
    return DecodePngImage(image);
}

cairo_surface_t *DecodePngBytes(const uint8_t *data, size_t size) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
    return DecodePngImage(image);
}

cairo_surface_t *DecodePngImage(png_image &image) {
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    cairo_surface_t *s = NewArgb(static_cast<int>(image.width), static_cast<int>(image.height));
    if (s == nullptr) return nullptr;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint32_t *row = Row(s, static_cast<int>(y));
        const uint8_t *in = pixels.data() + static_cast<size_t>(y) * image.width * 4;
        for (uint32_t x = 0; x < image.width; ++x, in += 4) row[x] = Premultiply(in[3], in[0], in[1], in[2]);
    }
    cairo_surface_mark_dirty(s);
    return s;
}

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1); }

// Kept free of objects with destructors: a decoding error leaves through longjmp.
bool DecodeJpegInto(FILE *file, const uint8_t *memory, size_t memorySize, jpeg_decompress_struct *info,
                    JpegError *error, cairo_surface_t **out) {
    info->err = jpeg_std_error(&error->mgr);
    error->mgr.error_exit = JpegFail;
    if (setjmp(error->jump) != 0) {
        jpeg_destroy_decompress(info);
        if (*out != nullptr) {
            cairo_surface_destroy(*out);
            *out = nullptr;
        }
        return false;
    }
    jpeg_create_decompress(info);
    if (file != nullptr)
        jpeg_stdio_src(info, file);
    else
        jpeg_mem_src(info, memory, static_cast<unsigned long>(memorySize));
    jpeg_read_header(info, TRUE);
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    *out = NewArgb(static_cast<int>(info->output_width), static_cast<int>(info->output_height));
    if (*out == nullptr) {
        jpeg_destroy_decompress(info);
        return false;
    }
    JSAMPROW line = static_cast<JSAMPROW>(
        (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, info->output_width * 3, 1)[0]);
    while (info->output_scanline < info->output_height) {
        const int y = static_cast<int>(info->output_scanline);
        jpeg_read_scanlines(info, &line, 1);
        uint32_t *row = Row(*out, y);
        for (JDIMENSION x = 0; x < info->output_width; ++x)
            row[x] = Premultiply(255, line[3 * x], line[3 * x + 1], line[3 * x + 2]);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    cairo_surface_mark_dirty(*out);
    return true;
}

cairo_surface_t *DecodeJpeg(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    jpeg_decompress_struct info;
    JpegError error;
    cairo_surface_t *out = nullptr;
    DecodeJpegInto(file, nullptr, 0, &info, &error, &out);
    std::fclose(file);
    return out;
}

cairo_surface_t *DecodeJpegBytes(const uint8_t *data, size_t size) {
    jpeg_decompress_struct info;
    JpegError error;
    cairo_surface_t *out = nullptr;
    DecodeJpegInto(nullptr, data, size, &info, &error, &out);
    return out;
}

uint32_t Le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Uncompressed BMP of 1, 4, 8, 24 or 32 bits a pixel (32 with BI_RGB or BI_BITFIELDS), either row order.
cairo_surface_t *DecodeBmp(const std::vector<uint8_t> &file) {
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') return nullptr;
    const uint8_t *h = file.data() + 14;
    const uint32_t headerSize = Le32(h);
    const uint32_t dataOffset = Le32(file.data() + 10);
    if (headerSize < 40 || 14 + static_cast<size_t>(headerSize) > file.size()) return nullptr;
    const int32_t width = static_cast<int32_t>(Le32(h + 4));
    const int32_t rawHeight = static_cast<int32_t>(Le32(h + 8));
    const uint16_t bits = Le16(h + 14);
    const uint32_t compression = Le32(h + 16);
    uint32_t colorsUsed = Le32(h + 32);
    if (width <= 0 || rawHeight == 0 || width > 32767 || rawHeight > 32767 || rawHeight < -32767) return nullptr;
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    const bool bottomUp = rawHeight > 0;
    uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    if (compression == BI_BITFIELDS && bits == 32) {
        const size_t at = headerSize >= 52 ? 14 + 40 : 14 + headerSize;
        if (at + 12 > file.size()) return nullptr;
        for (int i = 0; i < 3; ++i) masks[i] = Le32(file.data() + at + 4 * i);
    } else if (compression != BI_RGB) {
        return nullptr;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        if (colorsUsed == 0 || colorsUsed > (1u << bits)) colorsUsed = 1u << bits;
        const size_t at = 14 + headerSize;
        if (at + 4 * static_cast<size_t>(colorsUsed) > file.size()) return nullptr;
        for (uint32_t i = 0; i < colorsUsed; ++i) {
            const uint8_t *q = file.data() + at + 4 * i;
            palette.push_back(Premultiply(255, q[2], q[1], q[0]));
        }
    }
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    if (dataOffset > file.size() || stride * height > file.size() - dataOffset) return nullptr;
    cairo_surface_t *s = NewArgb(width, height);
    if (s == nullptr) return nullptr;
    auto channel = [](uint32_t v, uint32_t mask) -> uint32_t {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        const uint32_t max = mask >> shift;
        return ((v & mask) >> shift) * 255 / max;
    };
    for (int y = 0; y < height; ++y) {
        const uint8_t *in = file.data() + dataOffset + stride * (bottomUp ? height - 1 - y : y);
        uint32_t *row = Row(s, y);
        for (int x = 0; x < width; ++x) {
            switch (bits) {
            case 32: {
                const uint32_t v = Le32(in + 4 * x);
                row[x] = Premultiply(255, channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                break;
            }
            case 24: row[x] = Premultiply(255, in[3 * x + 2], in[3 * x + 1], in[3 * x]); break;
            default: {
                const int perByte = 8 / bits;
                const uint8_t byte = in[x / perByte];
                const int shift = 8 - bits * (x % perByte + 1);
                const uint32_t index = (byte >> shift) & ((1u << bits) - 1);
                row[x] = index < palette.size() ? palette[index] : 0xFF000000u;
            }
            }
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace

cairo_surface_t *DecodeImageFile(const std::string &hostPath, bool *missing) {
    if (missing != nullptr) *missing = false;
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        if (missing != nullptr) *missing = true;
        return nullptr;
    }
    std::vector<uint8_t> head(8);
    in.read(reinterpret_cast<char *>(head.data()), 8);
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.size() >= 8 && png_sig_cmp(head.data(), 0, 8) == 0) return DecodePng(hostPath);
    if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return DecodeJpeg(hostPath);
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') {
        in.seekg(0);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return DecodeBmp(file);
    }
    return nullptr;
}

cairo_surface_t *DecodeImageBytes(const uint8_t *data, size_t size) {
    if (size >= 8 && png_sig_cmp(const_cast<uint8_t *>(data), 0, 8) == 0) return DecodePngBytes(data, size);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJpegBytes(data, size);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(std::vector<uint8_t>(data, data + size));
    return nullptr;
}

namespace {
// A packed DIB (header, colour table, bits) with the file header in front, for DecodeBmp.
std::vector<uint8_t> DibFile(const uint8_t *dib, size_t size, int32_t height) {
    std::vector<uint8_t> file(14 + size);
    if (size < 40) return {};
    std::memcpy(file.data() + 14, dib, size);
    const uint32_t headerSize = Le32(dib);
    const uint16_t bits = Le16(dib + 14);
    uint32_t colors = Le32(dib + 32);
    if (bits <= 8 && colors == 0) colors = 1u << bits;
    if (bits > 8) colors = 0;
    uint32_t masks = (Le32(dib + 16) == BI_BITFIELDS && headerSize == 40) ? 12 : 0;
    const uint32_t offset = 14 + headerSize + 4 * colors + masks;
    file[0] = 'B';
    file[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        file[2 + i] = uint8_t(file.size() >> (8 * i));
        file[10 + i] = uint8_t(offset >> (8 * i));
        file[14 + 8 + i] = uint8_t(uint32_t(height) >> (8 * i));
    }
    return file;
}
}  // namespace

cairo_surface_t *DecodeDib(const uint8_t *dib, size_t size) {
    if (size < 40) return nullptr;
    std::vector<uint8_t> file = DibFile(dib, size, static_cast<int32_t>(Le32(dib + 8)));
    return file.empty() ? nullptr : DecodeBmp(file);
}

cairo_surface_t *DecodeIconImage(const uint8_t *data, size_t size) {
    if (size >= 8 && png_sig_cmp(const_cast<uint8_t *>(data), 0, 8) == 0) return DecodePngBytes(data, size);
    if (size < 40) return nullptr;
    // The colour image over its AND mask: the header's height counts both.
    const int32_t width = static_cast<int32_t>(Le32(data + 4));
    const int32_t height = static_cast<int32_t>(Le32(data + 8)) / 2;
    const uint16_t bits = Le16(data + 14);
    if (width <= 0 || height <= 0 || width > 256 || height > 256) return nullptr;
    std::vector<uint8_t> file = DibFile(data, size, height);
    cairo_surface_t *s = file.empty() ? nullptr : DecodeBmp(file);
    if (s == nullptr) return nullptr;
    const size_t colorStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    const size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    const size_t colorStart = Le32(file.data() + 10) - 14;
    const size_t maskStart = colorStart + colorStride * height;
    bool alpha = false;
    if (bits == 32)
        for (int32_t y = 0; y < height && !alpha; ++y)
            for (int32_t x = 0; x < width && !alpha; ++x) alpha = data[colorStart + colorStride * y + 4 * x + 3] != 0;
    cairo_surface_flush(s);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t *row = Row(s, height - 1 - y);  // bottom-up
        for (int32_t x = 0; x < width; ++x) {
            if (alpha) {
                const uint8_t *p = data + colorStart + colorStride * y + 4 * x;
                row[x] = Premultiply(p[3], p[2], p[1], p[0]);
            } else if (maskStart + maskStride * y + x / 8 < size &&
                       (data[maskStart + maskStride * y + x / 8] >> (7 - x % 8)) & 1) {
                row[x] = 0;
            }
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

HBITMAP BitmapFromImage(cairo_surface_t *image) {
    if (image == nullptr) return nullptr;
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    Surface target;
    if (bitmap != nullptr && GetBitmapSurface(bitmap, &target)) {
        cairo_t *cr = target.NewContext();
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target.image);
    }
    return bitmap;
}

HBITMAP LoadBitmapFile(const std::string &hostPath) {
    cairo_surface_t *image = DecodeImageFile(hostPath, nullptr);
    HBITMAP bitmap = BitmapFromImage(image);
    if (image != nullptr) cairo_surface_destroy(image);
    return bitmap;
}

bool SaveSurfacePng(const Surface &surface, const std::string &hostPath) {
    if (!surface.Valid()) return false;
    cairo_surface_t *out = cairo_image_surface_create(cairo_image_surface_get_format(surface.image), surface.width,
                                                      surface.height);
    cairo_t *cr = cairo_create(out);
    cairo_pattern_t *pattern = cairo_pattern_create_for_surface(surface.image);
    cairo_matrix_t m = surface.LogicalToMemory();
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(out, hostPath.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    return ok;
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string &hostPath) {
    Surface surface;
    return GetBitmapSurface(bitmap, &surface) && SaveSurfacePng(surface, hostPath);
}

}  // namespace gdi
