// The host side of GDI: what the simulated machine (window manager, GDI+, tests) uses to reach
// the pixels behind device contexts and bitmaps. System code never includes this header.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wingdi.h"

namespace gdi {

// A pixel store: a Cairo image surface (32 bits a pixel, B G R A/x in memory) whose memory rows
// may run bottom-up, as in a bottom-up DIB section. Drawing goes through a flip so that callers
// always work in top-down logical coordinates.
struct Surface {
    cairo_surface_t *image = nullptr;
    int width = 0;
    int height = 0;
    bool bottomUp = false;

    bool Valid() const { return image != nullptr && width > 0 && height > 0; }
    // A context drawing in logical coordinates (caller destroys it).
    cairo_t *NewContext() const;
    // Maps logical coordinates to the surface's memory coordinates, for source patterns.
    cairo_matrix_t LogicalToMemory() const;
    // Logical pixel (x, y); the caller checks bounds and flushes/marks dirty.
    uint32_t *Pixel(int x, int y) const;
};

// What a drawing on a device context lands on: the selected bitmap's surface and the clip
// rectangles (empty with clipped == false means no clip).
struct DcTarget {
    Surface surface;
    bool clipped = false;
    std::vector<RECT> clip;
};
bool GetDcTarget(HDC hdc, DcTarget *target);
// Restricts a context to the target's clip rectangles.
void ApplyClip(cairo_t *cr, const DcTarget &target);

// A device context drawing into a window's backing bitmap. The bitmap stays selected for the DC's
// life (SelectObject of another bitmap fails, as on a window DC); DeleteDC releases the DC only.
HDC CreateBitmapDC(HBITMAP backing);
// A bitmap that starts fully transparent and keeps coverage: what is drawn on it is opaque, the
// rest shows what lies below when it is composed (the backing of a child window).
HBITMAP CreateLayerBitmap(int width, int height);
// The surface behind a bitmap handle.
bool GetBitmapSurface(HBITMAP bitmap, Surface *surface);

// Number of GDI objects alive (stock objects excluded): leak checks for tests.
size_t LiveObjectCount();

// Screen resolution reported by GetDeviceCaps(LOGPIXELSX/LOGPIXELSY); 96 by default.
void SetLogPixels(int dpi);
int LogPixels();

// Windows paths ("C:\\...", or relative to the process's current folder) reach the host file
// system through the machine's file layer; a name outside the machine gives "" (missing). Without a
// current machine the name is a host path. Tests may install a resolver of their own.
typedef std::string (*PathResolver)(const std::string &windowsPath);
void SetPathResolver(PathResolver resolver);
std::string HostPath(const std::string &windowsPath);

// ---- Images ----
// Decodes a PNG, JPEG or BMP file (by content) into a premultiplied ARGB32 surface; NULL when the
// file is missing or cannot be decoded (*missing tells which).
cairo_surface_t *DecodeImageFile(const std::string &hostPath, bool *missing);
// A BMP file as a 32-bit bottom-up DIB section (LoadImage with LR_LOADFROMFILE|LR_CREATEDIBSECTION).
HBITMAP LoadBitmapFile(const std::string &hostPath);
// The same from bytes in memory (a resource): a PNG, JPEG or BMP file; a packed DIB (RT_BITMAP);
// one image of an icon or cursor (a PNG, or a DIB of twice the height with its AND mask).
cairo_surface_t *DecodeImageBytes(const uint8_t *data, size_t size);
cairo_surface_t *DecodeDib(const uint8_t *dib, size_t size);
cairo_surface_t *DecodeIconImage(const uint8_t *data, size_t size);
// A 32-bit bottom-up DIB section holding a decoded image (the image stays the caller's).
HBITMAP BitmapFromImage(cairo_surface_t *image);
// Writes a bitmap, or a surface, as PNG (screenshots for people to look at).
bool SaveBitmapPng(HBITMAP bitmap, const std::string &hostPath);
bool SaveSurfacePng(const Surface &surface, const std::string &hostPath);

// ---- Text ----
std::u32string AnsiToText(const char *text, int count);   // count < 0: up to the NUL
std::u32string WideToText(const WCHAR *text, int count);  // UTF-16, count < 0: up to the NUL
std::string TextToUtf8(const std::u32string &text);

// One face at one size, with metrics rounded to whole pixels as GDI reports them. Every face name
// maps onto the bundled free font (bold and italic variants by style).
class TextFont {
public:
    TextFont(double emPixels, bool bold, bool italic, bool underline = false, bool strikeOut = false);
    ~TextFont();
    TextFont(const TextFont &) = delete;
    TextFont &operator=(const TextFont &) = delete;

    double Em() const { return em_; }
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int Height() const { return ascent_ + descent_; }  // cell height (GDI tmHeight)
    int LineSpacing() const { return lineSpacing_; }   // baseline to baseline
    double AverageWidth() const { return averageWidth_; }
    double MaxWidth() const { return maxWidth_; }
    bool Bold() const { return bold_; }
    bool Italic() const { return italic_; }
    double Width(const std::u32string &text) const;
    // Draws with the context's current source; x at the start of the text, y at the baseline.
    void Draw(cairo_t *cr, double x, double baseline, const std::u32string &text, bool antialias) const;

    // The em size that gives a cell height (ascent + descent) of `cellPixels`.
    static double EmForCellHeight(double cellPixels, bool bold, bool italic);

private:
    double em_;
    bool bold_, italic_, underline_, strikeOut_;
    cairo_font_face_t *face_ = nullptr;
    cairo_scaled_font_t *scaled_ = nullptr;
    int ascent_ = 0, descent_ = 0, lineSpacing_ = 0;
    double averageWidth_ = 0, maxWidth_ = 0;
};

// Breaks text into lines: at line feeds (unless singleLine) and, when maxWidth > 0, at blanks so
// that each line fits (a word longer than the width stays whole on its own line).
std::vector<std::u32string> BreakLines(const TextFont &font, const std::u32string &text, double maxWidth,
                                       bool singleLine);
// Cuts the end of a line and appends "..." so that it fits in maxWidth.
std::u32string EllipsizeToWidth(const TextFont &font, const std::u32string &line, double maxWidth);

}  // namespace gdi
