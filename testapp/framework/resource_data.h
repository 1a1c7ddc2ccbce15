// The resources a program carries, held as data: dialog templates, strings
// and icon groups, and the module record that a HINSTANCE points to.
#ifndef TOVELIN_FRAMEWORK_RESOURCE_DATA_H
#define TOVELIN_FRAMEWORK_RESOURCE_DATA_H

#include "framework/types.h"

/// The language of resources made for Korean (Korea).
constexpr WORD LANG_KOREAN_KOREA = 0x0412;

/// The window classes of dialog controls, by the atoms that templates use.
enum class ControlClass : WORD { Button = 0x0080, Static = 0x0082 };

/// One control of a dialog template. Position and size are in dialog units.
struct DialogItem {
    ControlClass windowClass;
    int id; ///< -1 for a control that sends no commands
    const char* text;
    WORD imageId; ///< for an icon static (SS_ICON): the icon group shown; 0 otherwise
    short x;
    short y;
    short cx;
    short cy;
    DWORD style;
};

/// A dialog template: the dialog's frame, font and controls. The controls
/// are created in their order here, which is also the tab order.
struct DialogTemplate {
    WORD id;
    WORD language;
    bool extended; ///< made as an extended template
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
    const char* caption;
    WORD pointSize;
    WORD weight; ///< 0 for the default weight
    bool italic;
    BYTE charset;
    const char* typeface;
    const DialogItem* items;
    int itemCount;
};

struct StringResource {
    WORD id;
    WORD language;
    const char* text;
};

/// One picture of an icon: rows top first, one character per pixel. A hex
/// digit is the pixel's index into the 16-entry palette (0xRRGGBB values);
/// '.' leaves the pixel transparent.
struct IconImage {
    int width;
    int height;
    int bitsPerPixel;
    const std::uint32_t* palette;
    const char* const* rows;
};

struct IconGroup {
    WORD id;
    WORD language;
    const IconImage* images;
    int imageCount;
};

struct ResourceTable {
    const DialogTemplate* dialogs;
    int dialogCount;
    const StringResource* strings;
    int stringCount;
    const IconGroup* iconGroups;
    int iconGroupCount;
};

/// A loaded program module: the program file and the resources it carries.
struct ModuleRecord {
    const char* fileName;
    const ResourceTable* resources;
};

/// The resource of that number in the module; null when it has none.
const DialogTemplate* findDialogTemplate(HINSTANCE module, UINT id);
const StringResource* findStringResource(HINSTANCE module, UINT id);
const IconGroup* findIconGroup(HINSTANCE module, UINT id);

#endif
