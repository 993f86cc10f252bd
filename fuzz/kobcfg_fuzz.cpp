// Fuzz target: a kob.cfg of any content is read in place; every pair it yields must be a string that ends
// inside the loaded text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/config.h"
#include "workdir.h"

using namespace kob;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::workDirectory("cfg") + "kob.cfg";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    if (core::readConfiguration(path) == core::ConfigOk) {
        size_t total = 0;
        for (int s = 0; s < 3; ++s)
            for (const core::ConfigPair& p : core::configSection(static_cast<core::ConfigSection>(s)))
                total += std::strlen(p.key) + std::strlen(p.value);
        // The three lists may overlap (a header right after another), never more than three times over.
        if (total > 3 * (size + 4)) __builtin_trap();
    }
    core::releaseConfiguration();
    return 0;
}
