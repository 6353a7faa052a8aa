// Dialog templates: the binary forms of DIALOG and DIALOGEX resources.
#include "user/dialog_template.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "win32/internal.h"

namespace user {
namespace {

class Reader {
public:
    Reader(const unsigned char *data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    template <typename T>
    T Get() {
        T value{};
        if (pos_ + sizeof(T) > size_) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return value;
    }
    std::string Wide() {
        std::u16string text;
        for (;;) {
            char16_t c = Get<char16_t>();
            if (!ok_ || c == 0) break;
            text.push_back(c);
        }
        return win32::WideToAnsi(text);
    }
    TemplateName Name() {
        TemplateName n;
        char16_t first = Get<char16_t>();
        if (first == 0) return n;
        if (first == 0xFFFF) {
            n.ordinal = true;
            n.id = Get<WORD>();
            return n;
        }
        std::u16string text(1, first);
        for (;;) {
            char16_t c = Get<char16_t>();
            if (!ok_ || c == 0) break;
            text.push_back(c);
        }
        n.text = win32::WideToAnsi(text);
        return n;
    }
    void Align(size_t to) { pos_ = (pos_ + to - 1) / to * to; }
    void Skip(size_t n) {
        if (pos_ + n > size_) ok_ = false;
        pos_ += n;
    }

private:
    const unsigned char *data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

std::string DialogTemplateItem::ClassName() const {
    if (!cls.ordinal) return cls.text;
    switch (cls.id) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
    default: return "";
    }
}

bool ParseDialogTemplate(const void *data, size_t size, DialogTemplate *out) {
    if (!data || !out) return false;
    Reader r(static_cast<const unsigned char *>(data), size);
    DialogTemplate t;
    WORD count = 0;
    WORD version = r.Get<WORD>(), signature = r.Get<WORD>();
    t.extended = version == 1 && signature == 0xFFFF;
    if (t.extended) {
        t.help_id = r.Get<DWORD>();
        t.ex_style = r.Get<DWORD>();
        t.style = r.Get<DWORD>();
    } else {
        t.style = DWORD(version) | (DWORD(signature) << 16);
        t.ex_style = r.Get<DWORD>();
    }
    count = r.Get<WORD>();
    t.x = r.Get<short>();
    t.y = r.Get<short>();
    t.cx = r.Get<short>();
    t.cy = r.Get<short>();
    t.menu = r.Name();
    t.cls = r.Name();
    t.caption = r.Wide();
    if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
        t.has_font = true;
        t.point_size = r.Get<WORD>();
        if (t.extended) {
            t.weight = r.Get<WORD>();
            t.italic = r.Get<BYTE>();
            t.charset = r.Get<BYTE>();
        }
        t.face = r.Wide();
    }
    for (WORD i = 0; i < count && r.ok(); ++i) {
        r.Align(4);
        DialogTemplateItem item;
        if (t.extended) {
            item.help_id = r.Get<DWORD>();
            item.ex_style = r.Get<DWORD>();
            item.style = r.Get<DWORD>();
        } else {
            item.style = r.Get<DWORD>();
            item.ex_style = r.Get<DWORD>();
        }
        item.x = r.Get<short>();
        item.y = r.Get<short>();
        item.cx = r.Get<short>();
        item.cy = r.Get<short>();
        item.id = t.extended ? r.Get<DWORD>() : r.Get<WORD>();
        item.cls = r.Name();
        item.text = r.Name();
        WORD extra = r.Get<WORD>();
        r.Skip(extra);
        t.items.push_back(item);
    }
    if (!r.ok()) return false;
    *out = std::move(t);
    return true;
}

namespace {

// Windows' own dialog faces. The sans faces have 6 x 13 base units at 8 pt on a 96-dpi screen (an
// em of 11 pixels): a cell of 1.207 em and letters of 0.52 em on average; other sizes scale the
// same way. The system font is a raster font of one size with 8 x 16.
struct DialogFace {
    const char *face;
    bool raster;
};
constexpr DialogFace kDialogFaces[] = {
    {"MS Shell Dlg", false}, {"MS Shell Dlg 2", false}, {"MS Sans Serif", false}, {"Microsoft Sans Serif", false},
    {"Tahoma", false},       {"System", true},
};
constexpr double kCellPerEm = 2472.0 / 2048.0;
constexpr double kLetterPerEm = 0.52;

// The em of a font's logical height: negative heights are ems already, positive ones cells.
int EmPixels(LONG height) {
    if (height < 0) return int(-height);
    if (height == 0) return 11;
    return std::max(1, int(std::lround(height / kCellPerEm)));
}

}  // namespace

SIZE DialogBaseUnits(HFONT font) {
    if (!font) font = HFONT(GetStockObject(SYSTEM_FONT));
    LOGFONTA lf{};
    if (GetObjectA(font, sizeof lf, &lf) == sizeof lf) {
        for (const DialogFace &f : kDialogFaces) {
            if (!win32::EqualNoCase(lf.lfFaceName, f.face)) continue;
            if (f.raster) return SIZE{8, 16};
            const int em = EmPixels(lf.lfHeight);
            // As Windows measures: the 52 letters' extent, halved per letter pair and rounded.
            const long extent = std::lround(em * kLetterPerEm * 52);
            return SIZE{LONG((extent / 26 + 1) / 2), LONG(std::lround(em * kCellPerEm))};
        }
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    GetTextExtentPoint32A(dc, kLetters, 52, &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
    return SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
}

HFONT TemplateFont(const DialogTemplate &t) {
    if (!t.has_font) return nullptr;
    HDC screen = GetDC(nullptr);
    int height = -MulDiv(t.point_size, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontA(height, 0, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, FALSE, FALSE, t.charset, 0, 0, 0, 0,
                       t.face.c_str());
}

bool PlaceDialog(const DialogTemplate &t, HINSTANCE instance, HWND owner, HFONT font, PlacedDialog *d) {
    d->font = font ? font : HFONT(GetStockObject(SYSTEM_FONT));
    SIZE base = DialogBaseUnits(d->font);
    auto px = [&](int v) { return MulDiv(v, base.cx, 4); };
    auto py = [&](int v) { return MulDiv(v, base.cy, 8); };
    d->caption = t.caption;
    d->style = t.style;
    d->ex_style = t.ex_style;
    if (t.style & DS_MODALFRAME) d->ex_style |= WS_EX_DLGMODALFRAME;
    if (!t.cls.ordinal && !t.cls.text.empty()) d->cls = t.cls.text;
    d->menu = nullptr;
    if (t.menu.ordinal || !t.menu.text.empty())
        d->menu = LoadMenuA(instance, t.menu.ordinal ? MAKEINTRESOURCE(t.menu.id) : t.menu.text.c_str());
    // The template gives the client area; the window adds its frame.
    RECT r{0, 0, px(t.cx), py(t.cy)};
    AdjustWindowRectEx(&r, t.style, d->menu != nullptr, d->ex_style);
    d->cx = r.right - r.left;
    d->cy = r.bottom - r.top;
    POINT origin{0, 0};
    if (owner && !(t.style & DS_ABSALIGN)) ClientToScreen(owner, &origin);
    d->x = origin.x + px(t.x);
    d->y = origin.y + py(t.y);
    if (t.style & DS_CENTER) {
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (owner) GetWindowRect(owner, &area);
        d->x = area.left + (area.right - area.left - d->cx) / 2;
        d->y = area.top + (area.bottom - area.top - d->cy) / 2;
    }
    d->items.clear();
    for (const DialogTemplateItem &i : t.items) {
        PlacedItem item{i.ClassName(), i.text.ordinal ? "" : i.text.text, DWORD(i.style | WS_CHILD), i.ex_style,
                        px(i.x), py(i.y), px(i.cx), py(i.cy), UINT(i.id), WORD(i.text.ordinal ? i.text.id : 0)};
        if (item.cls.empty()) return false;
        d->items.push_back(item);
    }
    return true;
}

}  // namespace user
