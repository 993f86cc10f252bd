// Text snapshots compared with reference files under tests/<folder>/golden/.
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/machine/textlayer.h"

namespace kob::testsupport {

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

bool writeWhole(const std::string& path, const std::string& text) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// The rows that differ, each as the reference's and the dump's line.
std::string difference(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> e = linesOf(expected), a = linesOf(actual);
    std::ostringstream out;
    for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
        const std::string* want = i < e.size() ? &e[i] : nullptr;
        const std::string* got = i < a.size() ? &a[i] : nullptr;
        if (want && got && *want == *got) continue;
        char label[32];
        std::snprintf(label, sizeof label, "row %2zu", i);
        out << label << " reference |" << (want ? *want : "(none)") << "|\n"
            << "       now       |" << (got ? *got : "(none)") << "|\n";
    }
    return out.str();
}

// The dump with row numbers, for the failure message.
std::string numbered(const std::string& text) {
    std::ostringstream out;
    int row = 0;
    for (const std::string& line : linesOf(text)) {
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", row++ % 100);
        out << label << line << "\n";
    }
    return out.str();
}

}  // namespace

std::string textDump() {
    std::string out;
    for (int row = 0; row < text::Rows; ++row) {
        std::string line = text::rowUtf8(row);
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        out += '\n';
    }
    return out;
}

void expectTextSnapshot(const std::string& name, std::source_location where) {
    const std::string reference = std::string(KOB_SOURCE_DIR) + "/tests/" + KOB_TEST_FOLDER + "/golden/" + name + ".txt";
    const std::string actualPath = std::string(KOB_BINARY_DIR) + "/golden/" + KOB_TEST_FOLDER + "/" + name + ".actual.txt";
    const std::string actual = textDump();

    const char* update = std::getenv("KOB_UPDATE_GOLDEN");
    if (update && std::strcmp(update, "1") == 0) {
        if (!writeWhole(reference, actual))
            ADD_FAILURE_AT(where.file_name(), where.line()) << "cannot write the reference " << reference;
        else
            std::fprintf(stderr, "text snapshot \"%s\": reference written to %s\n", name.c_str(), reference.c_str());
        return;
    }

    std::string expected;
    const bool found = readWhole(reference, expected);
    if (found && expected == actual) {
        std::error_code ignored;
        std::filesystem::remove(actualPath, ignored);  // no stale dump left from an earlier failure
        return;
    }
    const bool kept = writeWhole(actualPath, actual);
    ::testing::Message message;
    message << "text snapshot \"" << name << "\": ";
    if (!found)
        message << "no reference " << reference << "\nthe screen now:\n" << numbered(actual);
    else
        message << "differs from " << reference << "\n" << difference(expected, actual);
    message << (kept ? "the dump is in " + actualPath : "cannot write the dump " + actualPath)
            << "\n(run with KOB_UPDATE_GOLDEN=1 to make it the reference, after looking at it)";
    ADD_FAILURE_AT(where.file_name(), where.line()) << message;
}

}  // namespace kob::testsupport
