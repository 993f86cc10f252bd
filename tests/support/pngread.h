// Reads a PNG into 0x00RRGGBB pixels, for tests that look at pictures made by other programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kob::testsupport {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // row by row, 0x00RRGGBB
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool readPng(const std::string& path, Picture& picture);

}  // namespace kob::testsupport
