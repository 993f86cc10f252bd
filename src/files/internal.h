// What the file layer's own sources share and nothing outside src/files uses: the guard of every DOS call
// and the temporary files that a copy and a whole-file write go through.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos/error.h"
#include "platform/dos/files.h"

namespace kob::files {

// Keeps a write-protected disk that the raised flag records, for reportWriteProtect.
void noteCriticalError();

// Runs a DOS call with the flag cleared before it; a raised flag afterwards makes it a failure.
template <typename Fn>
auto guarded(Fn fn) {
    dos::clearCriticalFlag();
    auto result = fn();
    if (dos::criticalFlag()) {
        noteCriticalError();
        return decltype(result)(dos::lastFailure());
    }
    return result;
}
// The same for copyBlock's count, which has an answer of its own for a copy the host cannot make.
template <typename Fn>
int64_t guardedBlock(Fn fn) {
    dos::clearCriticalFlag();
    int64_t result = fn();
    if (dos::criticalFlag()) {
        noteCriticalError();
        return -1;
    }
    return result;
}

// Creates the first free "TMP" + number + ".$$$" in the directory whose part of `temp` is its first
// dirLength bytes; the name is taken only if it is still free when made (another process may take it):
// 0 with the name in temp, where it went in *made and the handle in *out, -1 when the directory cannot be
// written, -2 when every number is taken. With `beside`, the directory is the one that destination was
// resolved in, not looked up again.
int createTemporary(char* temp, size_t dirLength, int* out, dos::CreatedFile* made, uint32_t hostMode = 0666,
                    const dos::Destination* beside = nullptr);
// Takes a temporary file away again, from where it was made, trying a failing unlink a few times.
void removeTemporary(const dos::CreatedFile& temp);

}  // namespace kob::files
