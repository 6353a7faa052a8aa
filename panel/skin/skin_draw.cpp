#include "skin_draw.h"

#include <string.h>

#include "tonvale_app.h"

using Gdiplus::Bitmap;
using Gdiplus::Graphics;
using Gdiplus::Image;

// ---- ANSI text for GDI+ --------------------------------------------------------------------------

CSkinWideText::CSkinWideText(const CString &text) : m_pText(NULL), m_nLength(0) {
    LPCSTR ansi = text;
    int count = ansi && ansi[0] ? MultiByteToWideChar(CP_ACP, 0, ansi, -1, NULL, 0) : 0;
    if (count <= 0) {
        m_pText = new WCHAR[1];
        m_pText[0] = 0;
        return;
    }
    m_pText = new WCHAR[count];
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, m_pText, count);
    m_pText[count - 1] = 0;
    m_nLength = count - 1;
}

CSkinWideText::~CSkinWideText() { delete[] m_pText; }

// ---- Images --------------------------------------------------------------------------------------

void DrawThreeSliceImage(Graphics *pGraphics, Image *pImage, int left, int top, int right, int bottom, BOOL bSlice,
                         int nLeftCap, int nRightCap) {
    if (pGraphics == NULL || pImage == NULL) return;
    const int W = right - left;
    const int H = bottom - top;
    const int iw = int(pImage->GetWidth());
    const int ih = int(pImage->GetHeight());
    if (W == iw || !bSlice) {
        pGraphics->DrawImage(pImage, left, top, W, H);
        return;
    }
    const int middle = W - nLeftCap - nRightCap;
    // Narrower than the image: the middle keeps its scale and is cut; wider: it is stretched.
    const int middleSource = W < iw ? middle : iw - nLeftCap - nRightCap;
    pGraphics->DrawImage(pImage, Gdiplus::Rect(left, top, nLeftCap, H), 0, 0, nLeftCap, ih, Gdiplus::UnitPixel);
    pGraphics->DrawImage(pImage, Gdiplus::Rect(left + nLeftCap, top, middle, H), nLeftCap, 0, middleSource, ih,
                         Gdiplus::UnitPixel);
    pGraphics->DrawImage(pImage, Gdiplus::Rect(left + W - nRightCap, top, nRightCap, H), iw - nRightCap, 0, nRightCap,
                         ih, Gdiplus::UnitPixel);
}

Gdiplus::ColorMatrix GreyMatrix() {
    Gdiplus::ColorMatrix m{};
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = 0.299f;
        m.m[1][c] = 0.587f;
        m.m[2][c] = 0.114f;
    }
    m.m[3][3] = 1.0f;
    m.m[4][4] = 1.0f;
    return m;
}

void DrawImageFitted(Graphics *pGraphics, Image *pImage, RECT box, Gdiplus::ImageAttributes *pAttributes) {
    if (pGraphics == NULL || pImage == NULL) return;
    const UINT iw = pImage->GetWidth();
    const UINT ih = pImage->GetHeight();
    if (iw == 0 || ih == 0) return;
    const int W = box.right - box.left;
    const int H = box.bottom - box.top;
    Gdiplus::Rect destination;
    if (UINT(H) * iw < ih * UINT(W)) {
        const UINT w = iw * UINT(H) / ih;
        destination = Gdiplus::Rect(box.left + (W - int(w)) / 2, box.top, int(w), H);
    } else {
        const UINT h = UINT(W) * ih / iw;
        destination = Gdiplus::Rect(box.left, box.top + (H - int(h)) / 2, W, int(h));
    }
    if (pAttributes)
        pGraphics->DrawImage(pImage, destination, 0, 0, int(iw), int(ih), Gdiplus::UnitPixel, pAttributes);
    else
        pGraphics->DrawImage(pImage, destination);
}

Bitmap *LoadImageFile(CString path) {
    CSkinWideText widePath(path);
    Bitmap *pBitmap = new Bitmap(widePath.Get());
    if (pBitmap->GetWidth() == 0) {
        delete pBitmap;
        return NULL;
    }
    return pBitmap;
}

CString ResolveSkinFile(CString path) {
    const CString &defaultRoot = theApp.m_strDefaultSkinRoot;
    if (path.Find(defaultRoot) < 0) {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(path, &found);
        if (find == INVALID_HANDLE_VALUE) {
            CString resolved = path;
            resolved.Replace(theApp.m_strSkinRoot, defaultRoot);
            return resolved;
        }
        FindClose(find);
    }
    return path;
}

// ---- Text ----------------------------------------------------------------------------------------

void DrawSkinText(Graphics *pGraphics, CString text, RECT box, Gdiplus::Font *pFont, Gdiplus::Brush *pBrush,
                  Gdiplus::StringFormat *pFormat) {
    if (pGraphics == NULL) return;
    CSkinWideText wide(text);
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    if (width <= 0 || height <= 0) return;
    Bitmap bitmap(width, height, PixelFormat32bppARGB);
    {
        Graphics offscreen(&bitmap);
        offscreen.SetTextRenderingHint(Gdiplus::TextRenderingHintSingleBitPerPixelGridFit);
        offscreen.DrawString(wide.Get(), wide.Length(), pFont,
                             Gdiplus::RectF(0, 0, Gdiplus::REAL(width), Gdiplus::REAL(height)), pFormat, pBrush);
    }
    pGraphics->DrawImage(&bitmap, box.left, box.top, width, height);
}

POINT MeasureSkinText(Graphics *pGraphics, CString text, Gdiplus::Font *pFont, Gdiplus::Brush *, int nExtraWidth) {
    POINT size = {0, 0};
    if (pGraphics == NULL) return size;
    CSkinWideText wide(text);
    Gdiplus::RectF bounds;
    pGraphics->MeasureString(wide.Get(), wide.Length(), pFont, Gdiplus::PointF(0, 0), &bounds);
    size.x = LONG(Gdiplus::REAL(nExtraWidth) + bounds.Width);
    size.y = LONG(bounds.Height);
    return size;
}

void DrawSkinTextAt(Graphics *pGraphics, int x, int y, CString text, Gdiplus::Font *pFont, Gdiplus::Brush *pBrush) {
    POINT size = MeasureSkinText(pGraphics, text, pFont, pBrush, 20);
    Gdiplus::StringFormat *pFormat = new Gdiplus::StringFormat(0, 0);
    pFormat->SetAlignment(Gdiplus::StringAlignmentNear);
    RECT box = {x, y, x + size.x, y + size.y};
    DrawSkinText(pGraphics, text, box, pFont, pBrush, pFormat);
    delete pFormat;
}

CString EllipsizeText(CString text, int n) {
    if (text.GetLength() <= n) return text;
    CString shortened;
    shortened.Format("%s...", (LPCSTR)text.Left(n - 2 < 0 ? 0 : n - 2));
    return shortened;
}

// ---- Number lists --------------------------------------------------------------------------------

void SplitNumberList(CString text, char delimiter, CUIntArray *pOut) {
    CString rest = text;
    while (!rest.IsEmpty()) {
        // Multibyte-aware: a trail byte equal to the delimiter is not one.
        LPCSTR begin = rest;
        LPCSTR at = begin;
        while (*at && *at != delimiter) at = CharNextA(at);
        if (*at == 0) break;
        const int split = int(at - begin);
        pOut->Add(UINT(atoi(rest.Left(split))));
        rest = rest.Mid(split + 1);
    }
    if (!rest.IsEmpty()) pOut->Add(UINT(atoi(rest)));
}

POINT ParsePointString(CString text) {
    CUIntArray numbers;
    SplitNumberList(text, ',', &numbers);
    POINT point = {0, 0};
    if (numbers.GetSize() == 2) {
        point.x = int(numbers[0]);
        point.y = int(numbers[1]);
    }
    return point;
}

RECT ParseRectString(CString text) {
    CUIntArray numbers;
    SplitNumberList(text, ',', &numbers);
    RECT rect = {0, 0, 0, 0};
    if (numbers.GetSize() == 4) {
        rect.left = int(numbers[0]);
        rect.top = int(numbers[1]);
        rect.right = int(numbers[2]);
        rect.bottom = int(numbers[3]);
    }
    return rect;
}

COLORREF ParseColorString(CString text) {
    CUIntArray numbers;
    SplitNumberList(text, ',', &numbers);
    if (numbers.GetSize() != 3) return 0xFFFFFF;
    return (numbers[0] & 0xFF) | (numbers[1] & 0xFF) << 8 | (numbers[2] & 0xFF) << 16;
}
