// The drawing and skin-configuration helpers every skinned window shares: images in three slices
// or fitted, ANSI text through GDI+, shortened texts, the comma lists of skin and settings files,
// image loading, and the fall-back of a skin file to the default skin.
#pragma once
#include <afxwin.h>
#include <gdiplus.h>

// The colour matrix that draws an image in the grey of a disabled control (luma weights).
Gdiplus::ColorMatrix GreyMatrix();

// Stretches the image over the box; with slicing on and a box of another width than the image,
// the caps keep their natural width and only the middle changes (cut when narrower, stretched
// when wider).
void DrawThreeSliceImage(Gdiplus::Graphics *pGraphics, Gdiplus::Image *pImage, int left, int top, int right,
                         int bottom, BOOL bSlice, int nLeftCap, int nRightCap);
// Scales the image to fit the box, keeping its proportions, centred on the free axis.
void DrawImageFitted(Gdiplus::Graphics *pGraphics, Gdiplus::Image *pImage, RECT box,
                     Gdiplus::ImageAttributes *pAttributes);

// Draws the text into the box through an off-screen bitmap, without anti-aliasing.
void DrawSkinText(Gdiplus::Graphics *pGraphics, CString text, RECT box, Gdiplus::Font *pFont,
                  Gdiplus::Brush *pBrush, Gdiplus::StringFormat *pFormat);
// The text's size: x = width + nExtraWidth, y = height (truncated).
POINT MeasureSkinText(Gdiplus::Graphics *pGraphics, CString text, Gdiplus::Font *pFont, Gdiplus::Brush *pBrush,
                      int nExtraWidth);
// Draws the text left-aligned from (x, y).
void DrawSkinTextAt(Gdiplus::Graphics *pGraphics, int x, int y, CString text, Gdiplus::Font *pFont,
                    Gdiplus::Brush *pBrush);

// A text longer than n characters becomes its first n - 2 characters and "...".
CString EllipsizeText(CString text, int n);

// Appends the numbers of a delimited list to pOut (an empty piece is 0).
void SplitNumberList(CString text, char delimiter, CUIntArray *pOut);
// "x,y" / "left,top,right,bottom" / "red,green,blue"; a wrong count gives (0, 0), the empty
// rectangle and white.
POINT ParsePointString(CString text);
RECT ParseRectString(CString text);
COLORREF ParseColorString(CString text);

// The image of a file; NULL when it is missing or unreadable. The caller owns it.
Gdiplus::Bitmap *LoadImageFile(CString path);
// A skin file missing from another skin than the default comes from the default skin.
CString ResolveSkinFile(CString path);

// An ANSI text as UTF-16 in the thread's code page, as GDI+ takes it.
class CSkinWideText {
public:
    explicit CSkinWideText(const CString &text);
    ~CSkinWideText();
    CSkinWideText(const CSkinWideText &) = delete;
    CSkinWideText &operator=(const CSkinWideText &) = delete;
    const WCHAR *Get() const { return m_pText; }
    // Characters without the terminator.
    int Length() const { return m_nLength; }

private:
    WCHAR *m_pText;
    int m_nLength;
};
