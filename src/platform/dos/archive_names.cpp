// Member paths to DOS names: which text a member's name is in, its components with what may not reach
// outside the tree left out, and 8.3 names through the same tables that host directories get.
#include "platform/dos/archive_names.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "base/sjis.h"
#include "platform/dos/names.h"

namespace kob::dos {

namespace {

// Strictly valid UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool validUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t low;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2, low = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, low = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, low = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        uint32_t code = c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            code = (code << 6) | (t & 0x3F);
        }
        if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// Every character a complete Shift-JIS one: pairs of a lead and a trail byte, ASCII, half-width kana.
bool validSjis(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = sjis::charLength(text, i);
        if (n == 1 && !(c < 0x80 || (c >= 0xA1 && c <= 0xDF))) return false;
        i += n;
    }
    return true;
}

// The bytes of a name that came one byte to a character (each below U+0100); false when a character is
// past that: the name was converted from the code page its header named, and is UTF-8 as it stands.
bool bytesOfLatin1(std::string_view text, std::string* bytes) {
    bytes->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            bytes->push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            bytes->push_back(static_cast<char>(((c & 0x03) << 6) | (text[++i] & 0x3F)));
        } else {
            return false;
        }
    }
    return true;
}

// libarchive turns every "\" of an old LZH header into "/", also the trail byte 0x5C of a double-byte
// character ("表" is 95 5C): a "/" right after a lead byte is never a trail byte of its own, so it was one.
void restoreTrailBytes(std::string* name) {
    std::string& s = *name;
    for (size_t i = 0; i + 1 < s.size();) {
        if (sjis::isLead(static_cast<unsigned char>(s[i])) && s[i + 1] == '/') s[i + 1] = '\\';
        i += sjis::charLength(s, i);
    }
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// "C:" or "C:NAME": a drive, whose path is no longer inside the tree.
bool startsWithDrive(std::string_view part) {
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

}  // namespace

MemberPathKind memberPath(std::string_view name, bool asBytes, MemberPath* out) {
    out->components.clear();
    out->directory = false;
    std::string text;
    if (asBytes && bytesOfLatin1(name, &text)) {
        std::string sjisForm = text;
        restoreTrailBytes(&sjisForm);
        if (validSjis(sjisForm) || !validUtf8(text)) {
            text = std::move(sjisForm);
            out->text = NameText::ShiftJis;
        } else {
            out->text = NameText::Utf8;
        }
    } else {
        text.assign(name);
        out->text = validUtf8(text) ? NameText::Utf8 : NameText::ShiftJis;
    }
    if (text.empty() || isSeparator(text[0])) return MemberPathKind::Unsafe;
    const bool sjisText = out->text == NameText::ShiftJis;
    size_t start = 0;
    for (size_t i = 0;;) {
        const bool end = i == text.size();
        if (end || isSeparator(text[i])) {
            const std::string_view part = std::string_view(text).substr(start, i - start);
            if (end && part.empty()) {
                out->directory = true;  // "DIR/"
            } else if (part.empty() || part == ".." || (start == 0 && startsWithDrive(part))) {
                return MemberPathKind::Unsafe;
            } else if (part != ".") {
                out->components.emplace_back(part);
            }
            if (end) break;
            start = ++i;
            continue;
        }
        i += sjisText ? sjis::charLength(text, i) : 1;
    }
    return out->components.empty() ? MemberPathKind::Root : MemberPathKind::Inside;
}

std::string utf8Of(const std::string& component, NameText text) {
    return text == NameText::Utf8 ? component : sjis::toUtf8(component);
}

std::vector<std::string> dosNamesOf(const std::vector<std::string>& utf8Names) {
    std::vector<std::string> distinct;
    std::unordered_set<std::string_view> seen;
    std::vector<bool> repeat(utf8Names.size());
    for (size_t i = 0; i < utf8Names.size(); ++i) {
        repeat[i] = !seen.insert(utf8Names[i]).second;
        if (!repeat[i]) distinct.push_back(utf8Names[i]);
    }
    const auto table = buildNameTable(std::move(distinct));
    std::vector<std::string> names(utf8Names.size());
    std::unordered_set<std::string> extra;  // aliases given to repeats
    for (size_t i = 0; i < utf8Names.size(); ++i) {
        if (!repeat[i]) {
            names[i] = table->entries.at(utf8Names[i]).dos();
            continue;
        }
        // Names that differ in the archive but read alike as UTF-8 (bytes that are no character): the
        // next alias the table and the earlier repeats left free.
        for (int n = 1;; ++n) {
            std::string alias = aliasFor(utf8Names[i], n);
            if (table->find(alias) || !extra.insert(alias).second) continue;
            names[i] = std::move(alias);
            break;
        }
    }
    return names;
}

std::vector<std::string> volumePathNames(std::string_view path) {
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t i = 0;;) {
        const bool end = i == path.size();
        if (end || isSeparator(path[i])) {
            if (i > start) names.push_back(sjis::upperAscii(path.substr(start, i - start)));
            if (end) break;
            start = ++i;
            continue;
        }
        i += sjis::charLength(path, i);
    }
    return names;
}

std::string archiveLabel(std::string_view hostPath) {
    const size_t slash = hostPath.rfind('/');
    std::string_view base = slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
    base = base.substr(0, base.find('.'));
    const std::string label = nameMatchedBy(sjis::fromUtf8(base));
    return isPlainName(label) ? label : std::string();
}

}  // namespace kob::dos
