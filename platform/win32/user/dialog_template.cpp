// Dialog templates: the binary forms of DIALOG and DIALOGEX resources.
#include "user/dialog_template.h"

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

SIZE DialogBaseUnits(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    GetTextExtentPoint32A(dc, kLetters, 52, &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
    return SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
}

}  // namespace user
