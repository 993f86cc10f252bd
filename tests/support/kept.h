// A composer's kept picture (colour indexes) in 0x00RRGGBB, to compare with a full composition.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/machine/compose.h"

namespace kob::testsupport {

inline std::vector<uint32_t> keptPicture(const screen::Composer* composer) {
    const uint8_t* indexes = screen::pixels(composer);
    const uint32_t* colours = screen::colours(composer);
    std::vector<uint32_t> out(static_cast<size_t>(screen::Width) * screen::Height);
    for (size_t i = 0; i < out.size(); ++i) out[i] = colours[indexes[i]];
    return out;
}

}  // namespace kob::testsupport
