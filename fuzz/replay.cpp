// Replays a fuzz target's corpus without libFuzzer, in the normal (gcc or clang, sanitized) build: every
// file of each directory given goes once through the target's entry function. A crash or a sanitizer
// report fails the test; an empty or unreadable corpus fails it too, since then nothing was checked.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> names;
        DIR* d = ::opendir(argv[i]);
        if (!d) {
            std::fprintf(stderr, "replay: cannot read the corpus %s\n", argv[i]);
            return 1;
        }
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        ::closedir(d);
        std::sort(names.begin(), names.end());  // the same order on every run
        for (const std::string& name : names) {
            const std::string path = std::string(argv[i]) + "/" + name;
            std::vector<uint8_t> bytes;
            if (!readFile(path, bytes)) {
                std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
                return 1;
            }
            std::fprintf(stderr, "replay: %s\n", path.c_str());
            // An empty vector has no data(): give the target a valid pointer with size 0, as libFuzzer does.
            static const uint8_t none = 0;
            LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("replay: %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
