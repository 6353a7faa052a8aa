#include "region_from_bitmap.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Region data grows by this many rectangles; a batch becomes a region at the second number.
const DWORD kRectangleStep = 100;
const DWORD kRectanglesPerBatch = 2000;
// The bounding box starts inverted, so that the first rectangle sets it.
const LONG kMaxLong = 0x7FFFFFFF;

BYTE RangeEnd(BYTE low, BYTE extent) { return low + extent > 255 ? 255 : BYTE(low + extent); }

// The collected rectangles of one batch, grown as runs arrive.
class CRegionBatch {
public:
    CRegionBatch() : m_pData(NULL), m_nCapacity(0) {}
    ~CRegionBatch() { free(m_pData); }
    BOOL Start() {
        m_nCapacity = kRectangleStep;
        m_pData = static_cast<RGNDATA *>(malloc(sizeof(RGNDATAHEADER) + sizeof(RECT) * m_nCapacity));
        if (m_pData == NULL) return FALSE;
        Reset();
        return TRUE;
    }
    void Reset() {
        m_pData->rdh.dwSize = sizeof(RGNDATAHEADER);
        m_pData->rdh.iType = RDH_RECTANGLES;
        m_pData->rdh.nCount = 0;
        m_pData->rdh.nRgnSize = 0;
        SetRect(&m_pData->rdh.rcBound, kMaxLong, kMaxLong, 0, 0);
    }
    BOOL Add(int x0, int y, int x1) {
        if (m_pData->rdh.nCount >= m_nCapacity) {
            void *grown = realloc(m_pData, sizeof(RGNDATAHEADER) + sizeof(RECT) * (m_nCapacity + kRectangleStep));
            if (grown == NULL) return FALSE;
            m_pData = static_cast<RGNDATA *>(grown);
            m_nCapacity += kRectangleStep;
        }
        RECT *rects = reinterpret_cast<RECT *>(m_pData->Buffer);
        SetRect(&rects[m_pData->rdh.nCount], x0, y, x1, y + 1);
        RECT &bound = m_pData->rdh.rcBound;
        if (x0 < bound.left) bound.left = x0;
        if (y < bound.top) bound.top = y;
        if (x1 > bound.right) bound.right = x1;
        if (y + 1 > bound.bottom) bound.bottom = y + 1;
        ++m_pData->rdh.nCount;
        return TRUE;
    }
    DWORD Count() const { return m_pData->rdh.nCount; }
    // The batch joins the result (or becomes it) and starts again.
    void Flush(HRGN *pResult) {
        HRGN part = ExtCreateRegion(NULL, sizeof(RGNDATAHEADER) + sizeof(RECT) * m_pData->rdh.nCount, m_pData);
        if (part) {
            if (*pResult) {
                CombineRgn(*pResult, *pResult, part, RGN_OR);
                DeleteObject(part);
            } else {
                *pResult = part;
            }
        }
        Reset();
    }

private:
    RGNDATA *m_pData;
    DWORD m_nCapacity;
};

}  // namespace

HRGN CreateRegionFromBitmap(HBITMAP hBitmap, COLORREF key, COLORREF tolerance) {
    if (hBitmap == NULL) return NULL;
    HDC memDC = CreateCompatibleDC(NULL);
    if (memDC == NULL) return NULL;
    HRGN result = NULL;

    BITMAP bm;
    memset(&bm, 0, sizeof(bm));
    GetObjectA(hBitmap, sizeof(bm), &bm);
    BITMAPINFOHEADER header;
    memset(&header, 0, sizeof(header));
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = bm.bmWidth;
    header.biHeight = bm.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    void *pBits = NULL;
    HBITMAP dib = CreateDIBSection(memDC, reinterpret_cast<BITMAPINFO *>(&header), DIB_RGB_COLORS, &pBits, NULL, 0);
    if (dib) {
        HGDIOBJ oldDib = SelectObject(memDC, dib);
        if (HDC sourceDC = CreateCompatibleDC(memDC)) {
            HGDIOBJ oldSource = SelectObject(sourceDC, hBitmap);
            BitBlt(memDC, 0, 0, bm.bmWidth, bm.bmHeight, sourceDC, 0, 0, SRCCOPY);
            SelectObject(sourceDC, oldSource);
            DeleteDC(sourceDC);

            const BYTE lr = GetRValue(key), lg = GetGValue(key), lb = GetBValue(key);
            const BYTE hr = RangeEnd(lr, GetRValue(tolerance));
            const BYTE hg = RangeEnd(lg, GetGValue(tolerance));
            const BYTE hb = RangeEnd(lb, GetBValue(tolerance));
            const int pitch = (bm.bmWidth * 32 + 31) / 32 * 4;
            CRegionBatch batch;
            if (batch.Start()) {
                // Bottom-up: image row 0 is the last row in memory.
                const BYTE *row = static_cast<const BYTE *>(pBits) + (bm.bmHeight - 1) * pitch;
                for (int y = 0; y < bm.bmHeight; ++y, row -= pitch) {
                    for (int x = 0; x < bm.bmWidth; ++x) {
                        const int x0 = x;
                        for (; x < bm.bmWidth; ++x) {
                            const BYTE *p = row + x * 4;
                            if (p[0] >= lr && p[0] <= hr && p[1] >= lg && p[1] <= hg && p[2] >= lb && p[2] <= hb)
                                break;
                        }
                        if (x > x0) {
                            if (!batch.Add(x0, y, x)) break;
                            if (batch.Count() == kRectanglesPerBatch) batch.Flush(&result);
                        }
                    }
                }
                batch.Flush(&result);
            }
        }
        SelectObject(memDC, oldDib);
        DeleteObject(dib);
    }
    DeleteDC(memDC);
    return result;
}

BOOL LoadMaskBitmapFile(LPCSTR path, CBitmap *pBitmap, SIZE *pSize) {
    HBITMAP loaded = HBITMAP(
        LoadImageA(NULL, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE));
    if (loaded == NULL) return FALSE;
    pBitmap->Attach(loaded);
    BITMAP bm;
    memset(&bm, 0, sizeof(bm));
    pBitmap->GetObject(sizeof(bm), &bm);
    pSize->cx = bm.bmWidth;
    pSize->cy = bm.bmHeight;
    return TRUE;
}
