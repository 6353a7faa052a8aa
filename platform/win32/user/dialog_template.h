// Dialog templates as resources hold them (DLGTEMPLATE and DLGTEMPLATEEX with their items),
// parsed for the dialog manager and the framework's dialogs. Coordinates stay in dialog units.
#pragma once
#include <string>
#include <vector>

#include <windows.h>

namespace user {

// A name or an ordinal (0xFFFF followed by a number).
struct TemplateName {
    bool ordinal = false;
    WORD id = 0;
    std::string text;
};

struct DialogTemplateItem {
    DWORD style = 0, ex_style = 0, help_id = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    TemplateName cls;   // ordinal 0x80-0x85 for the predefined classes
    TemplateName text;  // an ordinal names an icon or bitmap resource of static controls
    std::string ClassName() const;
};

struct DialogTemplate {
    bool extended = false;
    DWORD style = 0, ex_style = 0, help_id = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    TemplateName menu, cls;
    std::string caption;
    bool has_font = false;
    WORD point_size = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    std::string face;
    std::vector<DialogTemplateItem> items;
};

// False when the bytes are no well-formed template.
bool ParseDialogTemplate(const void *data, size_t size, DialogTemplate *out);

// Dialog base units (pixels per 4 horizontal and 8 vertical dialog units) of a template's font:
// those Windows computes for the dialog faces it ships (average letter width and cell height of
// the face at that size), the stand-in font's own for any other face.
SIZE DialogBaseUnits(HFONT font);

// A template laid out on the screen in pixels: the window with its frame, and the controls in
// its client area.
struct PlacedItem {
    std::string cls, text;
    DWORD style = 0, ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    UINT id = 0;
    WORD image_id = 0;  // a static's icon or bitmap named by an ordinal
};
struct PlacedDialog {
    std::string caption, cls = "#32770";
    DWORD style = 0, ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    HFONT font = nullptr;
    HMENU menu = nullptr;
    std::vector<PlacedItem> items;
};

// The font a template names, made for the dialog (which deletes it); nullptr when it names none.
HFONT TemplateFont(const DialogTemplate &t);
// Lays a template out with its font (the stock dialog font when nullptr): units in the font's base
// units, the template's size as the client area with the frame around it, its menu loaded from
// `instance`, its position relative to the owner's client area (DS_ABSALIGN: the screen's;
// DS_CENTER: centred on the owner, or on the screen without one). False for a control of no
// known class.
bool PlaceDialog(const DialogTemplate &t, HINSTANCE instance, HWND owner, HFONT font, PlacedDialog *out);

}  // namespace user
