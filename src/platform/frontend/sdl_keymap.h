// Host keys of the SDL front end to PC-9801 scan codes (the table is in platform/keys.h).
#pragma once
#include <cstdint>
#include <optional>

namespace kob {

// An SDL keycode (SDL_Keycode) to the PC-9801 key it stands for; nullopt for keys the PC-9801 lacks.
std::optional<uint8_t> scanForHostKey(int sdlKeycode);

}  // namespace kob
