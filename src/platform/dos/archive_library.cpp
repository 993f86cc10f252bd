// Opening libarchive on demand: dlopen by its run-time name, every function of the table looked up, and
// the table published only whole. It is never closed: a pass may be in use on any drive at any time.
#include "platform/dos/archive_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace kob::dos {

namespace {

std::mutex g_opening;
std::string g_name = ArchiveLibraryName;  // what the next load opens
void* g_handle = nullptr;                 // the library in use, once opened
ArchiveLibrary g_table;
std::atomic<const ArchiveLibrary*> g_library{nullptr};

std::string loaderError(const std::string& name) {
    const char* text = ::dlerror();
    return text ? std::string(text) : name + ": cannot be opened";
}

}  // namespace

const ArchiveLibrary* loadArchiveLibrary(std::string* reason) {
    std::lock_guard<std::mutex> lock(g_opening);
    void* handle = ::dlopen(g_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (reason) *reason = loaderError(g_name);
        return nullptr;
    }
    if (g_handle) {
        // Opened again, it only counts up the loader's references; a second libarchive beside the first
        // is refused, as the passes of both would share one table.
        ::dlclose(handle);
        if (handle == g_handle) return &g_table;
        if (reason) *reason = g_name + ": another libarchive is in use";
        return nullptr;
    }
    ArchiveLibrary found;
    const char* missing = nullptr;
#define KOB_ARCHIVE_RESOLVE(fn)                                             \
    found.fn = reinterpret_cast<decltype(found.fn)>(::dlsym(handle, #fn)); \
    if (!found.fn && !missing) missing = #fn;
    KOB_ARCHIVE_FUNCTIONS(KOB_ARCHIVE_RESOLVE)
#undef KOB_ARCHIVE_RESOLVE
    if (missing) {
        // Too old a library: nothing of it is in use, so it may go again.
        ::dlclose(handle);
        if (reason) *reason = g_name + ": lacks " + missing;
        return nullptr;
    }
    g_handle = handle;
    g_table = found;
    g_library.store(&g_table, std::memory_order_release);
    return &g_table;
}

const ArchiveLibrary& archiveLibrary() { return *g_library.load(std::memory_order_acquire); }

void setArchiveLibraryName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_opening);
    g_name = name.empty() ? std::string(ArchiveLibraryName) : name;
}

}  // namespace kob::dos
