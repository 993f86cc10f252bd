// Converts the text-art pictures under assets/ into the shell's binary picture files:
//   .igd  4-byte header + 4 planes (blue, red, green, intensity) x 32 rows x 4 bytes   (516 bytes)
//   .cgd  4-byte header + 32-byte AND mask + 32-byte XOR mask for a 16 x 16 pointer    (68 bytes)
// The kind comes from the output name. Source format, one character per pixel:
//   ';' starts a comment line; blank lines are skipped.
//   ': c N' maps the character c to palette index N (icons only).
//   Every other line is one pixel row.
// Pointers use fixed characters: '.' transparent, 'X' black, 'o' white, '~' inverted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

int fail(const std::string& file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, what.c_str());
    return 1;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picconv SOURCE.txt OUTPUT.igd|OUTPUT.cgd\n");
        return 2;
    }
    const std::string source = argv[1], output = argv[2];
    const bool icon = endsWith(output, ".igd");
    if (!icon && !endsWith(output, ".cgd")) return fail(output, 0, "output must end in .igd or .cgd");
    const int size = icon ? 32 : 16;

    std::ifstream in(source);
    if (!in) return fail(source, 0, "cannot open");
    std::map<char, int> legend;
    if (!icon) legend = {{'.', 0}, {'X', 1}, {'o', 2}, {'~', 3}};
    std::vector<std::string> rows;
    std::vector<int> rowLines;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == ':') {
            if (!icon) return fail(source, number, "pointers have a fixed legend");
            char c = 0;
            int index = -1;
            if (std::sscanf(line.c_str(), ": %c %d", &c, &index) != 2 || index < 0 || index > 15)
                return fail(source, number, "legend line must be ': c N' with N in 0..15");
            legend[c] = index;
            continue;
        }
        if (static_cast<int>(line.size()) != size)
            return fail(source, number, "row must have " + std::to_string(size) + " pixels");
        for (char c : line)
            if (!legend.count(c)) return fail(source, number, std::string("character not in the legend: ") + c);
        rows.push_back(line);
        rowLines.push_back(number);
    }
    if (static_cast<int>(rows.size()) != size)
        return fail(source, 0, "picture must have " + std::to_string(size) + " rows, has " + std::to_string(rows.size()));

    std::vector<uint8_t> bytes;
    if (icon) {
        bytes = {4, 0, 32, 0};  // width in bytes and height; the shell skips the header
        bytes.resize(4 + 4 * 32 * 4, 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int index = legend[rows[y][x]];
                for (int p = 0; p < 4; ++p)
                    if (index & (1 << p)) bytes[4 + p * 128 + y * 4 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
    } else {
        bytes = {16, 0, 16, 0};
        bytes.resize(4 + 64, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int kind = legend[rows[y][x]];
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
                const bool andBit = kind == 0 || kind == 3;  // transparent and inverted keep the screen
                const bool xorBit = kind == 2 || kind == 3;  // white and inverted flip it
                if (andBit) bytes[4 + y * 2 + x / 8] |= bit;
                if (xorBit) bytes[4 + 32 + y * 2 + x / 8] |= bit;
            }
    }
    std::ofstream out(output, std::ios::binary);
    if (!out) return fail(output, 0, "cannot write");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : fail(output, 0, "write failed");
}
