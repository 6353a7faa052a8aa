// The region calls of GDI over gdi::Region.
#include <cstring>

#include "gdi/painter.h"

using namespace gdi;

namespace {
HRGN NewRegion(Region region) {
    HRGN__ *r = new HRGN__();
    r->region = std::move(region);
    return Register(r);
}
HRGN__ *Rgn(HRGN h) { return LookupAs<HRGN__>(h, Kind::Region); }
}  // namespace

HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) { return NewRegion(Region::FromRect(x1, y1, x2, y2)); }

HRGN WINAPI CreateRectRgnIndirect(const RECT *lprect) {
    if (lprect == nullptr) return nullptr;
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

HRGN WINAPI ExtCreateRegion(const XFORM *lpx, DWORD nCount, const RGNDATA *lpData) {
    if (lpData == nullptr || nCount < sizeof(RGNDATAHEADER)) return nullptr;
    const RGNDATAHEADER &h = lpData->rdh;
    if (h.dwSize != sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES) return nullptr;
    // The rectangles must lie inside the bytes the caller said it passes.
    if (static_cast<size_t>(h.nCount) > (nCount - sizeof(RGNDATAHEADER)) / sizeof(RECT)) return nullptr;
    // Only the identity transform: nothing here scales or rotates regions.
    if (lpx != nullptr && (lpx->eM11 != 1 || lpx->eM12 != 0 || lpx->eM21 != 0 || lpx->eM22 != 1)) return nullptr;
    std::vector<RECT> rects(h.nCount);
    if (h.nCount != 0) std::memcpy(rects.data(), lpData->Buffer, rects.size() * sizeof(RECT));
    Region region = Region::FromRects(rects.data(), rects.size());
    if (lpx != nullptr) region.Offset(static_cast<LONG>(lpx->eDx), static_cast<LONG>(lpx->eDy));
    return NewRegion(std::move(region));
}

int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
    HRGN__ *dst = Rgn(hrgnDst), *a = Rgn(hrgnSrc1);
    if (dst == nullptr || a == nullptr) return ERROR;
    if (iMode == RGN_COPY) {
        dst->region = a->region;
        return dst->region.Complexity();
    }
    HRGN__ *b = Rgn(hrgnSrc2);
    if (b == nullptr) return ERROR;
    Region::Op op;
    switch (iMode) {
    case RGN_AND: op = Region::Op::And; break;
    case RGN_OR: op = Region::Op::Or; break;
    case RGN_XOR: op = Region::Op::Xor; break;
    case RGN_DIFF: op = Region::Op::Diff; break;
    default: return ERROR;
    }
    dst->region = Region::Combine(a->region, b->region, op);
    return dst->region.Complexity();
}

int WINAPI OffsetRgn(HRGN hrgn, int x, int y) {
    HRGN__ *r = Rgn(hrgn);
    if (r == nullptr) return ERROR;
    r->region.Offset(x, y);
    return r->region.Complexity();
}

BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y) {
    HRGN__ *r = Rgn(hrgn);
    return (r != nullptr && r->region.Contains(x, y)) ? TRUE : FALSE;
}

BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2) {
    HRGN__ *a = Rgn(hrgn1), *b = Rgn(hrgn2);
    if (a == nullptr || b == nullptr) return ERROR;
    return a->region == b->region ? TRUE : FALSE;
}

int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
    HRGN__ *r = Rgn(hrgn);
    if (r == nullptr || lprc == nullptr) return ERROR;
    *lprc = r->region.Box();
    return r->region.Complexity();
}

DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData) {
    HRGN__ *r = Rgn(hrgn);
    if (r == nullptr) return 0;
    const std::vector<RECT> rects = r->region.Rects();
    const DWORD size = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    if (lpRgnData == nullptr) return size;
    if (nCount < size) return 0;
    lpRgnData->rdh.dwSize = sizeof(RGNDATAHEADER);
    lpRgnData->rdh.iType = RDH_RECTANGLES;
    lpRgnData->rdh.nCount = static_cast<DWORD>(rects.size());
    lpRgnData->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    lpRgnData->rdh.rcBound = r->region.Box();
    if (!rects.empty()) std::memcpy(lpRgnData->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return size;
}

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr) return ERROR;
    if (hrgn == nullptr) {
        dc->clip.reset();
        return SIMPLEREGION;
    }
    HRGN__ *r = Rgn(hrgn);
    if (r == nullptr) return ERROR;
    dc->clip = r->region;  // the DC keeps a copy; the caller still owns the region
    return r->region.Complexity();
}
