// The colour-role table with its names and defaults.
#include "window/colours.h"

namespace kob::win {

namespace {

struct RoleInfo {
    const char* name;
    int16_t colour;
};

constexpr RoleInfo Roles[ColourRoleCount] = {
    {"current title bar", 13},
    {"current title text", 0},
    {"current frame face", 13},
    {"current frame reflection", 15},
    {"current frame shadow", 5},
    {"background title bar", 7},
    {"background title text", 0},
    {"background frame face", 7},
    {"background frame reflection", 15},
    {"background frame shadow", 8},
    {"menu face", 13},
    {"menu reflection", 15},
    {"menu shadow", 5},
    {"menu text", 0},
    {"menu highlight", 5},
    {"menu highlight text", 15},
    {"menu mark", 0},
    {"button face", 15},
    {"button reflection", 15},
    {"button shadow", 7},
    {"button text", 0},
    {"button highlight", 9},
    {"button mark", 11},
    {"root window", 4},
};

struct RoleTable {
    int16_t colour[ColourRoleCount];
};
constexpr RoleTable defaultRoles() {
    RoleTable t{};
    for (int i = 0; i < ColourRoleCount; ++i) t.colour[i] = Roles[i].colour;
    return t;
}

RoleTable g_table = defaultRoles();
int16_t* const g_roles = g_table.colour;

bool valid(int role) { return role >= 0 && role < ColourRoleCount; }

}  // namespace

int colourRole(int role) { return valid(role) ? g_roles[role] : -1; }
void setColourRole(int role, int colour) {
    if (valid(role)) g_roles[role] = static_cast<int16_t>(colour);
}
const char* colourRoleName(int role) { return valid(role) ? Roles[role].name : ""; }
int defaultColourRole(int role) { return valid(role) ? Roles[role].colour : -1; }
void resetColourRoles() {
    for (int i = 0; i < ColourRoleCount; ++i) g_roles[i] = Roles[i].colour;
}
int16_t* colourRoleTable() { return g_roles; }

}  // namespace kob::win
