// The live-object table, stock objects, device contexts and object selection.
#include "gdi/objects.h"

#include "machine/machine_root.h"
#include "win32/internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace gdi {

namespace {

std::mutex &TableLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_set<const void *> &Table() {
    static std::unordered_set<const void *> table;
    return table;
}
size_t g_liveCount = 0;
int g_logPixels = 96;
PathResolver g_resolver = nullptr;

template <class T>
T *MakeStock(T *object) {
    return RegisterStock(object);
}

HFONT MakeStockFont(LONG height, LONG weight, const char16_t *face) {
    HFONT__ *font = new HFONT__();
    font->logfont.lfHeight = height;
    font->logfont.lfWeight = weight;
    font->logfont.lfCharSet = DEFAULT_CHARSET;
    for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i) font->logfont.lfFaceName[i] = face[i];
    font->text = std::make_unique<TextFont>(-height, weight >= FW_SEMIBOLD, false);
    return MakeStock(font);
}

}  // namespace

void RegisterObject(Object *object) {
    std::lock_guard<std::mutex> guard(TableLock());
    Table().insert(object);
    ++g_liveCount;
}

void RegisterStockObject(Object *object) {
    object->stock = true;
    std::lock_guard<std::mutex> guard(TableLock());
    Table().insert(object);
}

void Unregister(Object *object) {
    std::lock_guard<std::mutex> guard(TableLock());
    if (Table().erase(object) != 0 && !object->stock) --g_liveCount;
}

Object *Lookup(const void *handle) {
    if (handle == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(TableLock());
    return Table().count(handle) != 0 ? static_cast<Object *>(const_cast<void *>(handle)) : nullptr;
}

void Release(Object *object) {
    if (--object->selectedIn > 0 || !object->deletePending) return;
    Unregister(object);
    delete object;
}

size_t LiveObjectCount() {
    std::lock_guard<std::mutex> guard(TableLock());
    return g_liveCount;
}

void SetLogPixels(int dpi) { g_logPixels = dpi > 0 ? dpi : 96; }
int LogPixels() { return g_logPixels; }

void SetPathResolver(PathResolver resolver) { g_resolver = resolver; }
std::string HostPath(const std::string &windowsPath) {
    if (g_resolver != nullptr) return g_resolver(windowsPath);
    // Without a machine (GDI on its own) the name is a host path.
    if (machine::MachineRoot::Current() == nullptr) return windowsPath;
    auto host = win32::HostPathOf(windowsPath);
    return host ? host->string() : std::string();
}

HBITMAP DefaultBitmap() {
    // A new memory DC holds a 1 x 1 bitmap until the program selects its own.
    static HBITMAP bitmap = [] {
        HBITMAP__ *b = new HBITMAP__();
        b->surface.image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        b->surface.width = b->surface.height = 1;
        return MakeStock(b);
    }();
    return bitmap;
}

HBRUSH StockBrush(int index) {
    static HBRUSH brushes[6] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        const COLORREF colors[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                    RGB(0, 0, 0)};
        for (int i = 0; i < 6; ++i) {
            HBRUSH__ *b = new HBRUSH__();
            if (i == NULL_BRUSH) {
                b->null = true;
            } else {
                b->color = colors[i];
            }
            brushes[i] = MakeStock(b);
        }
    });
    return (index >= 0 && index <= NULL_BRUSH) ? brushes[index] : nullptr;
}

HPEN StockPen(int index) {
    static HPEN pens[3] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 3; ++i) {
            HPEN__ *p = new HPEN__();
            p->color = i == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0);
            p->style = i == 2 ? PS_NULL : PS_SOLID;
            pens[i] = MakeStock(p);
        }
    });
    return (index >= WHITE_PEN && index <= NULL_PEN) ? pens[index - WHITE_PEN] : nullptr;
}

HFONT StockFont(int index) {
    static HFONT gui = MakeStockFont(-11, FW_NORMAL, u"MS Shell Dlg");
    static HFONT system = MakeStockFont(-16, FW_BOLD, u"System");
    switch (index) {
    case DEFAULT_GUI_FONT:
    case ANSI_VAR_FONT:
        return gui;
    case SYSTEM_FONT:
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT:
        return system;
    default:
        return nullptr;
    }
}

const TextFont &DcFont(HDC__ *dc) {
    HFONT__ *font = LookupAs<HFONT__>(dc->font, Kind::Font);
    if (font == nullptr) font = static_cast<HFONT__ *>(StockFont(SYSTEM_FONT));
    return *font->text;
}

namespace {
void Select(HGDIOBJ *slot, HGDIOBJ object) {
    if (Object *old = Lookup(*slot)) Release(old);
    *slot = object;
    if (Object *now = Lookup(object)) ++now->selectedIn;
}
}  // namespace

void InitDc(HDC__ *dc) {
    Select(reinterpret_cast<HGDIOBJ *>(&dc->brush), StockBrush(WHITE_BRUSH));
    Select(reinterpret_cast<HGDIOBJ *>(&dc->pen), StockPen(BLACK_PEN));
    Select(reinterpret_cast<HGDIOBJ *>(&dc->font), StockFont(SYSTEM_FONT));
    if (dc->memory) Select(reinterpret_cast<HGDIOBJ *>(&dc->bitmap), DefaultBitmap());
}

// ---- Surfaces ----

cairo_t *Surface::NewContext() const {
    cairo_t *cr = cairo_create(image);
    if (bottomUp) {
        cairo_matrix_t flip = LogicalToMemory();
        cairo_transform(cr, &flip);
    }
    return cr;
}

cairo_matrix_t Surface::LogicalToMemory() const {
    cairo_matrix_t m;
    if (bottomUp) {
        cairo_matrix_init(&m, 1, 0, 0, -1, 0, height);
    } else {
        cairo_matrix_init_identity(&m);
    }
    return m;
}

uint32_t *Surface::Pixel(int x, int y) const {
    const int row = bottomUp ? height - 1 - y : y;
    return reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(image) +
                                        static_cast<size_t>(row) * cairo_image_surface_get_stride(image)) + x;
}

bool GetBitmapSurface(HBITMAP bitmap, Surface *surface) {
    HBITMAP__ *b = LookupAs<HBITMAP__>(bitmap, Kind::Bitmap);
    if (b == nullptr || surface == nullptr) return false;
    *surface = b->surface;
    return true;
}

bool GetDcTarget(HDC hdc, DcTarget *target) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr || target == nullptr) return false;
    if (!GetBitmapSurface(dc->bitmap, &target->surface)) return false;
    target->clipped = dc->clip.has_value();
    target->clip = dc->clip ? dc->clip->Rects() : std::vector<RECT>();
    return true;
}

void ApplyClip(cairo_t *cr, const DcTarget &target) {
    if (!target.clipped) return;
    cairo_new_path(cr);
    for (const RECT &r : target.clip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);  // an empty region leaves nothing drawable
}

HDC CreateBitmapDC(HBITMAP backing) {
    if (LookupAs<HBITMAP__>(backing, Kind::Bitmap) == nullptr) return nullptr;
    HDC__ *dc = new HDC__();
    dc->memory = false;
    InitDc(dc);
    Select(reinterpret_cast<HGDIOBJ *>(&dc->bitmap), backing);
    return Register(dc);
}

}  // namespace gdi

using namespace gdi;

HBITMAP__::~HBITMAP__() {
    if (surface.image != nullptr) cairo_surface_destroy(surface.image);
}

HDC__::~HDC__() {
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(bitmap), static_cast<HGDIOBJ>(brush), static_cast<HGDIOBJ>(pen),
                           static_cast<HGDIOBJ>(font)}) {
        if (Object *o = Lookup(object)) Release(o);
    }
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    if (hdc != nullptr && LookupAs<HDC__>(hdc, Kind::Dc) == nullptr) return nullptr;
    HDC__ *dc = new HDC__();
    InitDc(dc);
    return Register(dc);
}

BOOL WINAPI DeleteDC(HDC hdc) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr) return FALSE;
    Unregister(dc);
    delete dc;
    return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    Object *object = Lookup(h);
    if (dc == nullptr || object == nullptr) return nullptr;
    HGDIOBJ *slot = nullptr;
    switch (object->kind) {
    case Kind::Bitmap:
        // Only memory DCs take bitmaps, and a bitmap lives in one DC at a time.
        if (!dc->memory) return nullptr;
        if (h == dc->bitmap) return h;
        if (object->selectedIn > 0 && !object->stock) return nullptr;
        slot = reinterpret_cast<HGDIOBJ *>(&dc->bitmap);
        break;
    case Kind::Brush: slot = reinterpret_cast<HGDIOBJ *>(&dc->brush); break;
    case Kind::Pen: slot = reinterpret_cast<HGDIOBJ *>(&dc->pen); break;
    case Kind::Font: slot = reinterpret_cast<HGDIOBJ *>(&dc->font); break;
    case Kind::Region:
        return reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(SelectClipRgn(hdc, static_cast<HRGN>(h))));
    case Kind::Dc: return nullptr;
    }
    HGDIOBJ previous = *slot;
    Select(slot, h);
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    Object *object = Lookup(ho);
    if (object == nullptr || object->kind == Kind::Dc) return FALSE;
    if (object->stock) return TRUE;
    // A bitmap still selected stays (the DC draws into it); a pen, brush or font goes once no DC
    // holds it any more.
    if (object->selectedIn > 0) {
        if (object->kind == Kind::Bitmap) return FALSE;
        object->deletePending = true;
        return TRUE;
    }
    Unregister(object);
    delete object;
    return TRUE;
}

HGDIOBJ WINAPI GetStockObject(int i) {
    if (i >= WHITE_BRUSH && i <= NULL_BRUSH) return StockBrush(i);
    if (i >= WHITE_PEN && i <= NULL_PEN) return StockPen(i);
    return StockFont(i);
}

namespace {
template <class Logfont>
int GetObjectImpl(HGDIOBJ h, int c, LPVOID pv, bool wide) {
    Object *object = Lookup(h);
    if (object == nullptr) return 0;
    switch (object->kind) {
    case Kind::Bitmap: {
        HBITMAP__ *b = static_cast<HBITMAP__ *>(object);
        DIBSECTION ds{};
        ds.dsBm.bmWidth = b->surface.width;
        ds.dsBm.bmHeight = b->surface.height;
        ds.dsBm.bmWidthBytes = b->surface.width * 4;
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = 32;
        ds.dsBm.bmBits = b->dibBits;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b->surface.width;
        ds.dsBmih.biHeight = b->surface.bottomUp ? b->surface.height : -b->surface.height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = 32;
        ds.dsBmih.biCompression = BI_RGB;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(b->surface.width * 4 * b->surface.height);
        const int size = (b->isDib && c >= static_cast<int>(sizeof(DIBSECTION))) ? sizeof(DIBSECTION) : sizeof(BITMAP);
        if (pv == nullptr) return size;
        if (c < static_cast<int>(sizeof(BITMAP))) return 0;
        std::memcpy(pv, &ds, size);
        return size;
    }
    case Kind::Font: {
        HFONT__ *f = static_cast<HFONT__ *>(object);
        if (pv == nullptr) return sizeof(Logfont);
        if (c < static_cast<int>(sizeof(Logfont))) return 0;
        if (wide) {
            std::memcpy(pv, &f->logfont, sizeof(LOGFONTW));
        } else {
            LOGFONTA a{};
            std::memcpy(&a, &f->logfont, offsetof(LOGFONTA, lfFaceName));
            for (int i = 0; i < LF_FACESIZE; ++i) {
                const WCHAR ch = f->logfont.lfFaceName[i];
                a.lfFaceName[i] = static_cast<CHAR>(ch < 256 ? ch : '?');
            }
            std::memcpy(pv, &a, sizeof(LOGFONTA));
        }
        return sizeof(Logfont);
    }
    case Kind::Pen: {
        HPEN__ *p = static_cast<HPEN__ *>(object);
        if (pv == nullptr) return sizeof(LOGPEN);
        if (c < static_cast<int>(sizeof(LOGPEN))) return 0;
        LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
        std::memcpy(pv, &lp, sizeof(lp));
        return sizeof(LOGPEN);
    }
    case Kind::Brush: {
        HBRUSH__ *b = static_cast<HBRUSH__ *>(object);
        if (pv == nullptr) return sizeof(LOGBRUSH);
        if (c < static_cast<int>(sizeof(LOGBRUSH))) return 0;
        LOGBRUSH lb{static_cast<UINT>(b->null ? BS_NULL : BS_SOLID), b->color, 0};
        std::memcpy(pv, &lb, sizeof(lb));
        return sizeof(LOGBRUSH);
    }
    default:
        return 0;
    }
}
}  // namespace

int WINAPI GetObjectA(HGDIOBJ h, int c, LPVOID pv) { return GetObjectImpl<LOGFONTA>(h, c, pv, false); }
int WINAPI GetObjectW(HGDIOBJ h, int c, LPVOID pv) { return GetObjectImpl<LOGFONTW>(h, c, pv, true); }

int WINAPI GetDeviceCaps(HDC hdc, int index) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr) return 0;
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return LogPixels();
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case HORZRES:
    case VERTRES: {
        HBITMAP__ *b = LookupAs<HBITMAP__>(dc->bitmap, Kind::Bitmap);
        if (b == nullptr) return 0;
        return index == HORZRES ? b->surface.width : b->surface.height;
    }
    default: return 0;
    }
}

int WINAPI SetBkMode(HDC hdc, int mode) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->bkMode, mode);
}

int WINAPI GetBkMode(HDC hdc) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    return dc != nullptr ? dc->bkMode : 0;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr) return CLR_INVALID;
    return std::exchange(dc->bkColor, color & 0xFFFFFFu);
}

COLORREF WINAPI GetBkColor(HDC hdc) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    return dc != nullptr ? dc->bkColor : CLR_INVALID;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr) return CLR_INVALID;
    return std::exchange(dc->textColor, color & 0xFFFFFFu);  // the top byte is ignored
}

COLORREF WINAPI GetTextColor(HDC hdc) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    return dc != nullptr ? dc->textColor : CLR_INVALID;
}
