// The 24 colour roles: palette indexes that frames, menus, buttons and the desktop are drawn with;
// and the fixed colours that applications name by what they draw.
#pragma once
#include <cstdint>

namespace kob::win {

enum ColourRole : int {
    RoleCurrentTitleBar = 0,
    RoleCurrentTitleText,
    RoleCurrentFrameFace,
    RoleCurrentFrameReflection,
    RoleCurrentFrameShadow,
    RoleBackgroundTitleBar,
    RoleBackgroundTitleText,
    RoleBackgroundFrameFace,
    RoleBackgroundFrameReflection,
    RoleBackgroundFrameShadow,
    RoleMenuFace,
    RoleMenuReflection,
    RoleMenuShadow,
    RoleMenuText,
    RoleMenuHighlight,
    RoleMenuHighlightText,
    RoleMenuMark,
    RoleButtonFace,
    RoleButtonReflection,
    RoleButtonShadow,
    RoleButtonText,
    RoleButtonHighlight,
    RoleButtonMark,
    RoleRootWindow,
    ColourRoleCount  // 24
};

int colourRole(int role);                  // -1 for an index outside 0..23
void setColourRole(int role, int colour);  // ignored outside 0..23
const char* colourRoleName(int role);      // "current title bar" ... "root window"; "" outside
int defaultColourRole(int role);
void resetColourRoles();                   // all roles to their defaults
// The whole table (16-bit entries, as the desktop file stores it).
int16_t* colourRoleTable();

// What an application draws, for the colours the user does not set: the window system keeps the
// palette numbers, so the same purpose gets the same colour in every application.
enum class Colour : uint8_t {
    Text,           // text, labels and outlines on a light face
    Face,           // the white face of lists, dialogs, panels and bars
    Edge,           // the grey edge of bars and menus drawn inside a window
    Highlight,      // what stands out: the About panel's border, the front window of the Window Map
    Mark,           // small marks and rings: the "^Q" prefix, the Task List's focus ring
    Working,        // an entry that a file operation is working on
    ViewerFrame,    // the viewer's frame colour
    AccessoryText,  // the memory and clock windows
    AccessoryFace,
    CommandText,    // the command window's defaults
    CommandFace,
    LabelEntry,     // the text of a list entry by its attributes: volume label, system, hidden, read-only
    SystemEntry,
    HiddenEntry,
    ReadOnlyEntry,
};

// The palette index of a fixed colour.
constexpr int paletteOf(Colour colour) {
    switch (colour) {
    case Colour::Text: return 0;
    case Colour::Face: return 15;
    case Colour::Edge: return 7;
    case Colour::Highlight: return 13;
    case Colour::Mark: return 1;
    case Colour::Working: return 12;
    case Colour::ViewerFrame: return 16;
    case Colour::AccessoryText: return 15;
    case Colour::AccessoryFace: return 1;
    case Colour::CommandText: return 15;
    case Colour::CommandFace: return 8;
    case Colour::LabelEntry: return 4;
    case Colour::SystemEntry: return 5;
    case Colour::HiddenEntry: return 1;
    case Colour::ReadOnlyEntry: return 2;
    }
    return -1;
}

}  // namespace kob::win
