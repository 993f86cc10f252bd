// Shift-JIS helpers: pair-aware cutting and CP932 conversion through iconv.
#include "base/sjis.h"

#include <iconv.h>

#include <cerrno>

namespace kob::sjis {

size_t fitBytes(std::string_view text, size_t maxBytes) {
    size_t i = 0;
    while (i < text.size()) {
        size_t n = charLength(text, i);
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

void copyBounded(char* out, size_t capacity, const char* text) {
    if (!out || capacity == 0) return;
    const std::string_view from = text ? text : "";
    const size_t n = fitBytes(from, capacity - 1);
    from.copy(out, n);
    out[n] = '\0';
}

namespace {

// Converts with iconv, replacing each unconvertible input character by `replacement`.
std::string convert(const char* to, const char* from, std::string_view in, char replacement, bool* lossless,
                    bool inputIsSjis) {
    if (lossless) *lossless = true;
    // ASCII is the same in both (CP932 keeps 0x5C and 0x7E as backslash and tilde): most names need no
    // converter opened.
    if (isAscii(in)) return std::string(in);
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (lossless) *lossless = false;
        return std::string(in);
    }
    out.reserve(in.size() * 3 / 2 + 4);
    char buffer[256];
    size_t pos = 0;
    while (pos < in.size()) {
        char* inPtr = const_cast<char*>(in.data() + pos);
        size_t inLeft = in.size() - pos;
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        pos = in.size() - inLeft;
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one character of input and put the replacement in.
            if (lossless) *lossless = false;
            out.push_back(replacement);
            size_t skip = 1;
            if (inputIsSjis) {
                skip = charLength(in, pos);
            } else {
                unsigned char c = static_cast<unsigned char>(in[pos]);
                size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                // Only the continuation bytes that are really there belong to it; the next character stays.
                while (skip < length && pos + skip < in.size() &&
                       (static_cast<unsigned char>(in[pos + skip]) & 0xC0) == 0x80)
                    ++skip;
            }
            pos += skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string toUtf8(std::string_view sjisText, bool* lossless) {
    return convert("UTF-8", "CP932", sjisText, '?', lossless, true);
}

std::string fromUtf8(std::string_view utf8Text, bool* lossless) {
    return convert("CP932", "UTF-8", utf8Text, '_', lossless, false);
}

void upperAsciiInPlace(std::string* text) {
    std::string& out = *text;
    for (size_t i = 0; i < out.size();) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
            ++i;
        } else {
            i += charLength(out, i);
        }
    }
}

std::string upperAscii(std::string_view sjisText) {
    std::string out(sjisText);
    upperAsciiInPlace(&out);
    return out;
}

}  // namespace kob::sjis
