// The 24 colour roles: palette indexes that frames, menus, buttons and the desktop are drawn with.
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

}  // namespace kob::win
