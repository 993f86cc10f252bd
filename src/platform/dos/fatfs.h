// The record of one mounted FAT volume: its device, layout, table and open files, shared by the
// directory, file and volume code.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dos/fatboot.h"
#include "platform/dos/fattable.h"
#include "platform/dos/files.h"
#include "platform/dos/sectors.h"

namespace kob::dos::fat {

constexpr uint32_t RootCluster = 0;  // a directory's cluster 0 is the fixed root directory

// Where a directory entry is: the directory by its first cluster, and the entry's slot in it.
struct EntryPlace {
    uint32_t directory = RootCluster;
    uint32_t slot = 0;
    bool operator==(const EntryPlace&) const = default;
};

// An open file, shared by every handle open on it.
struct OpenFile {
    EntryPlace place;
    uint32_t firstCluster = 0;
    uint32_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint8_t attributes = 0;
    bool stampSet = false;  // a date and time given by handle stay through later writes
    std::vector<uint32_t> clusters;  // the chain, read when opened
};

struct Handle {
    std::shared_ptr<OpenFile> file;  // none: the handle is free
    uint32_t position = 0;
    OpenMode mode = OpenMode::Read;
};

struct Fs {
    SectorDevice device;
    Geometry geometry;
    Table table;
    std::vector<Handle> handles;  // handle n is handles[n - 1]
};

}  // namespace kob::dos::fat
