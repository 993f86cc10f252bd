// Shift-JIS text helpers shared by every layer: lead-byte test and conversion to and from UTF-8 (CP932).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kob::sjis {

// True for a Shift-JIS lead byte (0x81..0x9F, 0xE0..0xFC).
constexpr bool isLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// True for a valid trail byte (0x40..0x7E, 0x80..0xFC).
constexpr bool isTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Length of the character starting at text[i]: 2 for a complete double-byte pair, else 1.
inline size_t charLength(std::string_view text, size_t i) {
    return i + 1 < text.size() && isLead(static_cast<unsigned char>(text[i])) &&
                   isTrail(static_cast<unsigned char>(text[i + 1]))
               ? 2
               : 1;
}

// The largest prefix of at most maxBytes bytes that does not split a double-byte pair.
size_t fitBytes(std::string_view text, size_t maxBytes);

// Copies text (null counts as empty) into a fixed field of `capacity` bytes, cut so that no double-byte
// pair is split, and terminates it. A field of no bytes is left alone.
void copyBounded(char* out, size_t capacity, const char* text);

// CP932 <-> UTF-8. Bytes that cannot be converted become '?' (to UTF-8) or '_' (to Shift-JIS) and
// *lossless is set false when given.
std::string toUtf8(std::string_view sjisText, bool* lossless = nullptr);
std::string fromUtf8(std::string_view utf8Text, bool* lossless = nullptr);

// Whether every byte is ASCII (below 0x80): such a text is the same in CP932 and UTF-8.
bool isAscii(std::string_view text);

// Upper-cases ASCII letters only, leaving both bytes of double-byte characters untouched.
std::string upperAscii(std::string_view sjisText);
void upperAsciiInPlace(std::string* sjisText);  // the same on the text itself

}  // namespace kob::sjis
