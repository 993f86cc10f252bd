// A scratch directory tree for the DOS layer's tests, mapped as drives; removed with everything in it
// when the test ends, and the host calls, drive map and hooks put back.
#pragma once
#include <string>
#include <vector>

namespace kob::testsupport {

class DosTree {
public:
    DosTree();   // a fresh directory under the build directory
    // A fresh directory under another base (a memory file system for suites that make thousands).
    explicit DosTree(const std::string& base);
    ~DosTree();
    DosTree(const DosTree&) = delete;
    DosTree& operator=(const DosTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const;  // host path below the root

    void makeDir(const std::string& relative) const;
    void write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    std::vector<std::string> list(const std::string& relative) const;  // host names, sorted
    void setTime(const std::string& relative, long seconds) const;     // modification time
    long time(const std::string& relative) const;

    // Maps drives to directories below the root: "A=a;B=b" (the directories are made).
    void mapDrives(const std::string& map, const std::string& labels = {}) const;

private:
    std::string root_;
};

}  // namespace kob::testsupport
