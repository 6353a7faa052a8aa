// Resources read by user32: strings, menus, bitmaps, icons and cursors from a module's table.
#include <cstring>

#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

// The bytes of a resource, or nullptr with the search's error set.
const unsigned char *ResourceBytes(HINSTANCE instance, LPCSTR name, LPCSTR type, DWORD *size, HRSRC *found = nullptr) {
    HRSRC r = FindResourceA(HMODULE(instance), name, type);
    if (!r) return nullptr;
    if (found) *found = r;
    *size = SizeofResource(HMODULE(instance), r);
    return static_cast<const unsigned char *>(LockResource(LoadResource(HMODULE(instance), r)));
}

// A menu template's items (the popup's, or the bar's) appended to a menu; false when malformed.
bool ReadMenuItems(const unsigned char *&p, const unsigned char *end, HMENU menu, int depth) {
    if (depth > 16) return false;
    for (;;) {
        if (p + 2 > end) return false;
        WORD flags;
        std::memcpy(&flags, p, 2);
        p += 2;
        WORD id = 0;
        if (!(flags & MF_POPUP)) {
            if (p + 2 > end) return false;
            std::memcpy(&id, p, 2);
            p += 2;
        }
        std::u16string text;
        for (;;) {
            if (p + 2 > end) return false;
            char16_t c;
            std::memcpy(&c, p, 2);
            p += 2;
            if (!c) break;
            text.push_back(c);
        }
        std::string ansi = win32::WideToAnsi(text);
        UINT state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK);
        if (flags & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            if (!ReadMenuItems(p, end, sub, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            AppendMenuA(menu, MF_POPUP | MF_STRING | state, UINT_PTR(sub), ansi.c_str());
        } else if ((flags & MF_SEPARATOR) || (id == 0 && ansi.empty())) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuA(menu, MF_STRING | state, id, ansi.c_str());
        }
        if (flags & MF_END) return true;
    }
}

}  // namespace

HICON ResourceIcon(HINSTANCE instance, LPCSTR name, bool cursor, int cx, int cy) {
    DWORD size = 0;
    const unsigned char *group = ResourceBytes(instance, name, cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON, &size);
    if (!group) return nullptr;
    WORD count = 0;
    if (size >= 6) std::memcpy(&count, group + 4, 2);
    if (size < 6 + 14u * count || count == 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    int want_w = cx ? cx : GetSystemMetrics(cursor ? SM_CXCURSOR : SM_CXICON);
    int want_h = cy ? cy : GetSystemMetrics(cursor ? SM_CYCURSOR : SM_CYICON);
    // The image nearest the wanted size (then the deepest colour).
    WORD best_id = 0;
    long best_score = -1;
    for (WORD i = 0; i < count; ++i) {
        const unsigned char *e = group + 6 + 14 * i;
        int w, h, bits;
        WORD id;
        if (cursor) {
            WORD cw, ch, b;
            std::memcpy(&cw, e, 2);
            std::memcpy(&ch, e + 2, 2);
            std::memcpy(&b, e + 6, 2);
            w = cw, h = ch / 2, bits = b;
        } else {
            WORD b;
            std::memcpy(&b, e + 6, 2);
            w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256, bits = b;
        }
        std::memcpy(&id, e + 12, 2);
        long score = 1000000L - 1000L * (std::abs(w - want_w) + std::abs(h - want_h)) + bits;
        if (score > best_score) best_score = score, best_id = id;
    }
    DWORD image_size = 0;
    const unsigned char *image =
        ResourceBytes(instance, MAKEINTRESOURCEA(best_id), cursor ? RT_CURSOR : RT_ICON, &image_size);
    if (!image) return nullptr;
    POINT hotspot{};
    if (cursor) {
        if (image_size < 4) return nullptr;
        WORD hx, hy;
        std::memcpy(&hx, image, 2);
        std::memcpy(&hy, image + 2, 2);
        hotspot = POINT{hx, hy};
        image += 4;
        image_size -= 4;
    }
    cairo_surface_t *surface = gdi::DecodeIconImage(image, image_size);
    if (!surface) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    HBITMAP color = gdi::BitmapFromImage(surface);
    // The mask: set where the image is transparent.
    HBITMAP mask = CreateCompatibleBitmap(nullptr, w, h);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, mask);
    cairo_surface_flush(surface);
    for (int y = 0; y < h; ++y) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(surface) +
                                                                 size_t(y) * size_t(cairo_image_surface_get_stride(surface)));
        for (int x = 0; x < w; ++x) SetPixel(mdc, x, y, (row[x] >> 24) < 128 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
    SelectObject(mdc, old);
    DeleteDC(mdc);
    cairo_surface_destroy(surface);
    ICONINFO info{!cursor, DWORD(hotspot.x), DWORD(hotspot.y), mask, color};
    HICON icon = SharedIcon(image, info);
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

}  // namespace user

using namespace user;

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = 0;
    DWORD bytes = 0;
    const unsigned char *block = ResourceBytes(instance, MAKEINTRESOURCEA((id >> 4) + 1), RT_STRING, &bytes);
    if (!block) return 0;
    // Sixteen counted strings; the one wanted is at position id % 16.
    const unsigned char *p = block, *end = block + bytes;
    for (UINT i = 0; i < 16; ++i) {
        WORD length = 0;
        if (p + 2 > end) break;
        std::memcpy(&length, p, 2);
        p += 2;
        if (p + 2 * size_t(length) > end) break;
        if (i == (id & 15)) {
            if (length == 0) break;
            std::u16string text(length, u'\0');
            std::memcpy(text.data(), p, 2 * size_t(length));
            std::string ansi = win32::WideToAnsi(text);
            size_t n = std::min(ansi.size(), size_t(size - 1));
            std::memcpy(buffer, ansi.data(), n);
            buffer[n] = 0;
            return int(n);
        }
        p += 2 * size_t(length);
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
}

HMENU LoadMenuIndirectA(const void *menu_template) {
    if (!menu_template) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The caller's template has no size: the reader stops at the last item's MF_END.
    const unsigned char *p = static_cast<const unsigned char *>(menu_template);
    WORD version, offset;
    std::memcpy(&version, p, 2);
    std::memcpy(&offset, p + 2, 2);
    if (version != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    p += 4 + offset;
    HMENU menu = CreateMenu();
    if (!ReadMenuItems(p, p + (1 << 20), menu, 0)) {
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return menu;
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
    DWORD size = 0;
    const unsigned char *data = ResourceBytes(instance, name, RT_MENU, &size);
    if (!data) return nullptr;
    if (size < 4) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const unsigned char *p = data + 4, *end = data + size;
    WORD version;
    std::memcpy(&version, data, 2);
    HMENU menu = version == 0 ? CreateMenu() : nullptr;
    if (!menu || !ReadMenuItems(p, end, menu, 0)) {
        if (menu) DestroyMenu(menu);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return menu;
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    if (!instance) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // the system's own bitmaps are not kept
        return nullptr;
    }
    DWORD size = 0;
    const unsigned char *dib = ResourceBytes(instance, name, RT_BITMAP, &size);
    if (!dib) return nullptr;
    cairo_surface_t *image = gdi::DecodeDib(dib, size);
    if (!image) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    HBITMAP bitmap = gdi::BitmapFromImage(image);
    cairo_surface_destroy(image);
    return bitmap;
}
