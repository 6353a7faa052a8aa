// Window shapes from mask bitmaps.
#pragma once
#include <afxwin.h>

// The union of the pixel runs of the bitmap whose colour lies outside [key, key + tolerance] per
// component (each end at most 255); NULL without a bitmap or when no memory DC can be made.
HRGN CreateRegionFromBitmap(HBITMAP hBitmap, COLORREF key, COLORREF tolerance);

// A bitmap file as a DIB section attached to pBitmap, and its size; FALSE (nothing attached) when
// the file is missing or unreadable.
BOOL LoadMaskBitmapFile(LPCSTR path, CBitmap *pBitmap, SIZE *pSize);
