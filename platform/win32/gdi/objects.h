// GDI objects behind the handles. Handles are pointers to these, checked against the table of
// live objects before use so that a stale or foreign handle fails the call instead of the process.
#pragma once
#include <memory>
#include <optional>

#include "gdi/host.h"
#include "gdi/region.h"

namespace gdi {

enum class Kind { Pen = OBJ_PEN, Brush = OBJ_BRUSH, Dc = OBJ_DC, Font = OBJ_FONT, Bitmap = OBJ_BITMAP,
                  Region = OBJ_REGION };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;      // never deleted
    int selectedIn = 0;      // device contexts holding it selected
    bool deletePending = false;  // deleted while selected: goes when the last DC lets it go
};

// Registers a new object in the live table and returns it.
void RegisterObject(Object *object);
template <class T>
T *Register(T *object) {
    RegisterObject(object);
    return object;
}
// Registers an object that lives for the whole process and is never deleted.
void RegisterStockObject(Object *object);
template <class T>
T *RegisterStock(T *object) {
    RegisterStockObject(object);
    return object;
}
void Unregister(Object *object);
// One DC lets go of an object; a pending deletion then completes.
void Release(Object *object);
// The live object behind a handle, or NULL when the handle is not a live object of that kind.
Object *Lookup(const void *handle);
template <class T>
T *LookupAs(const void *handle, Kind kind) {
    Object *o = Lookup(handle);
    return (o != nullptr && o->kind == kind) ? static_cast<T *>(o) : nullptr;
}

}  // namespace gdi

struct HBITMAP__ : gdi::Object {
    HBITMAP__() : gdi::Object(gdi::Kind::Bitmap) {}
    ~HBITMAP__() override;
    gdi::Surface surface;
    int bitsPixel = 32;
    void *dibBits = nullptr;   // DIB sections: memory the caller sees, owned by the surface
    bool isDib = false;
};

struct HBRUSH__ : gdi::Object {
    HBRUSH__() : gdi::Object(gdi::Kind::Brush) {}
    bool null = false;
    COLORREF color = 0;
};

struct HPEN__ : gdi::Object {
    HPEN__() : gdi::Object(gdi::Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct HFONT__ : gdi::Object {
    HFONT__() : gdi::Object(gdi::Kind::Font) {}
    LOGFONTW logfont{};
    std::unique_ptr<gdi::TextFont> text;
};

struct HRGN__ : gdi::Object {
    HRGN__() : gdi::Object(gdi::Kind::Region) {}
    gdi::Region region;
};

struct HDC__ : gdi::Object {
    HDC__() : gdi::Object(gdi::Kind::Dc) {}
    ~HDC__() override;
    bool memory = true;      // a memory DC may select bitmaps; a window DC keeps its own
    HBITMAP bitmap = nullptr;
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HFONT font = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    POINT position{0, 0};
    std::optional<gdi::Region> clip;
};

namespace gdi {
// Stock objects and the defaults a new DC starts with.
HBITMAP DefaultBitmap();
HBRUSH StockBrush(int index);
HPEN StockPen(int index);
HFONT StockFont(int index);
// A DC's font for text, the stock font when none was selected.
const TextFont &DcFont(HDC__ *dc);
// Sets the DC's selections to the defaults (memory DC or window DC).
void InitDc(HDC__ *dc);
}  // namespace gdi
