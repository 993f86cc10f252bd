// What the FAT volume tests share: images made and looked at with dosfstools and mtools, volumes mounted
// on them, and whole files written and read through a volume.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos/fatvolume.h"
#include "support/child.h"
#include "support/sectorfile.h"

namespace kob::fattest {

inline std::string shq(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command with its stderr joined to its stdout; mtools told not to check the image's geometry.
inline std::string shell(const std::string& command, int* status = nullptr) {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    int code = 0;
    std::string out = testsupport::runCommand("{ " + command + " ; } 2>&1", code);
    if (status) *status = code;
    return out;
}

// A new image of `kib` KiB made by mkfs.fat with `options`.
inline std::string makeImage(const std::string& dir, const std::string& name, const std::string& options,
                             unsigned kib) {
    std::string path = dir + name;
    int status = 0;
    std::string out = shell("mkfs.fat " + options + " -C " + shq(path) + " " + std::to_string(kib), &status);
    EXPECT_EQ(status, 0) << out;
    return path;
}

// fsck.fat's findings without changing anything; empty when the volume is clean.
inline std::string fsckFindings(const std::string& image) {
    int status = 0;
    std::string out = shell("fsck.fat -n " + shq(image), &status);
    if (status == 0) return {};
    return out.empty() ? "fsck.fat failed" : out;
}

// A file's bytes as mcopy reads them out of the image; `found` false when mcopy could not.
inline std::string mcopyOut(const std::string& image, const std::string& path, bool* found = nullptr) {
    std::string host = image + ".out";
    std::remove(host.c_str());
    int status = 0;
    std::string out = shell("mcopy -n -i " + shq(image) + " " + shq("::" + path) + " " + shq(host), &status);
    if (found) *found = status == 0;
    std::string bytes = status == 0 ? testsupport::readFile(host) : std::string{};
    std::remove(host.c_str());
    return bytes;
}

inline dos::Volume mountImage(const std::string& image, uint32_t sectorSize, bool writeProtected = false) {
    dos::Volume volume;
    dos::Status mounted = dos::fat::mountFat(testsupport::testImageDevice(image, sectorSize, writeProtected), &volume);
    EXPECT_TRUE(mounted.ok()) << "mount " << image << ": error " << static_cast<int>(mounted.error());
    return volume;
}

// Mounts for the length of a scope, unmounting at its end.
struct Mounted {
    dos::Volume volume;
    Mounted(const std::string& image, uint32_t sectorSize, bool writeProtected = false)
        : volume(mountImage(image, sectorSize, writeProtected)) {}
    explicit Mounted(dos::Volume mounted) : volume(mounted) {}
    ~Mounted() {
        if (volume) volume.ops->unmount(volume.self);
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;
    const dos::VolumeOps* operator->() const { return volume.ops; }
    void* self() const { return volume.self; }
};

// Creates `path` and writes `bytes` in pieces of `piece` bytes: the status of the first failure.
inline dos::Status putFile(const Mounted& v, std::string_view path, std::string_view bytes, size_t piece = 0,
                           uint8_t attributes = 0) {
    dos::Result<int> h = v->create(v.self(), path, attributes);
    if (h.failed()) return h.status();
    if (piece == 0) piece = bytes.size() ? bytes.size() : 1;
    dos::Status outcome;
    for (size_t at = 0; at < bytes.size() && outcome.ok(); at += piece) {
        size_t n = std::min(piece, bytes.size() - at);
        dos::Result<int64_t> w = v->write(v.self(), h.value(), bytes.data() + at, n);
        if (w.failed()) outcome = w.status();
        else if (static_cast<size_t>(w.value()) != n) outcome = dos::Status(dos::DosError::WriteFault);
    }
    dos::Status closed = v->close(v.self(), h.value());
    return outcome.failed() ? outcome : closed;
}

// The whole file as the volume reads it; `status` gets a failure.
inline std::string getFile(const Mounted& v, std::string_view path, dos::Status* status = nullptr) {
    std::string bytes;
    dos::Result<int> h = v->open(v.self(), path, dos::OpenMode::Read);
    if (status) *status = h.status();
    if (h.failed()) return bytes;
    char buffer[700];
    while (true) {
        dos::Result<int64_t> r = v->read(v.self(), h.value(), buffer, sizeof buffer);
        if (r.failed()) {
            if (status) *status = r.status();
            break;
        }
        if (r.value() == 0) break;
        bytes.append(buffer, static_cast<size_t>(r.value()));
    }
    (void)v->close(v.self(), h.value());
    return bytes;
}

// Bytes that differ from place to place, so a misplaced cluster shows.
inline std::string patterned(size_t size, unsigned seed) {
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

}  // namespace kob::fattest
