// A file's bytes in its cluster chain: reads, writes that grow the chain, and cuts that shrink it, each
// writing in the order that keeps the volume whole at every step: the data, then the table's copies,
// then the directory entry (a cut: the entry first, the freed clusters after).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos/error.h"
#include "platform/dos/fatfs.h"

namespace kob::dos::fat {

// The table's changes into every copy. A failure reads the table back, so that memory holds what the
// disk does.
Status commitTable(Fs* fs);

// Bytes of cluster `cluster` from byte `offset` in it, within one cluster.
Status readCluster(Fs* fs, uint32_t cluster, uint32_t offset, void* out, size_t count);
Status writeCluster(Fs* fs, uint32_t cluster, uint32_t offset, const void* data, size_t count);
Status zeroCluster(Fs* fs, uint32_t cluster);

// `count` bytes from `offset`, which lie within the file's size.
Status readData(Fs* fs, const OpenFile& file, uint32_t offset, void* out, size_t count);
// Writes `count` bytes at `offset` (a gap after the end filled with zeros), growing the file: the bytes
// written, fewer when the volume fills (none written then past what fits).
Result<int64_t> writeData(Fs* fs, OpenFile* file, uint32_t offset, const void* data, size_t count);
// Cuts the file to `size` bytes, or lengthens it with zeros.
Status resizeFile(Fs* fs, OpenFile* file, uint32_t size);
// The file's cluster, size, attributes, date and time into its directory entry.
Status writeEntry(Fs* fs, const OpenFile& file);

// The current date and time as DOS words.
DosStamp now();

}  // namespace kob::dos::fat
