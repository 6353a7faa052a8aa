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

// Dialog base units (pixels per 4 horizontal and 8 vertical dialog units) of a template's font.
SIZE DialogBaseUnits(HFONT font);

}  // namespace user
