#include "ascii_json.hpp"

#include <cstdint>
#include <cstring>

namespace kshell {

namespace {

// How many bytes from `i` on are ASCII, eight at a time while they last.
std::size_t ascii_run(const unsigned char* p, std::size_t i, std::size_t n) {
  const std::size_t start = i;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i - start;
}

// The well-formed sequence that starts at p[i] (not ASCII): its length and
// code point, or length 0 when it is ill-formed.
std::size_t sequence_at(const unsigned char* p, std::size_t i, std::size_t n, char32_t& code) {
  const unsigned c = p[i];
  std::size_t len = 0;
  unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    code = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    code = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (i + len > n) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned b = p[i + k];
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
    code = (code << 6) | (b & 0x3F);
  }
  return len;
}

// Whether the character at p[i] follows a backslash that escapes it (an odd
// run of backslashes). JSON has no such escape of a character outside ASCII,
// but its \u form there would read as an escaped backslash and four letters.
bool escaped_at(const unsigned char* p, std::size_t i) {
  std::size_t run = 0;
  while (run < i && p[i - 1 - run] == '\\') ++run;
  return run % 2 == 1;
}

char* put_escape(char* out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out[0] = '\\';
  out[1] = 'u';
  out[2] = kHex[(unit >> 12) & 15];
  out[3] = kHex[(unit >> 8) & 15];
  out[4] = kHex[(unit >> 4) & 15];
  out[5] = kHex[unit & 15];
  return out + 6;
}

}  // namespace

std::optional<std::size_t> ascii_json_size(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t size = 0;
  for (std::size_t i = 0; i < n;) {
    const std::size_t run = ascii_run(p, i, n);
    size += run;
    i += run;
    if (i == n) break;
    char32_t code = 0;
    const std::size_t len = sequence_at(p, i, n, code);
    if (len == 0 || escaped_at(p, i)) return std::nullopt;
    size += code >= 0x10000 ? 12 : 6;
    i += len;
  }
  return size;
}

void write_ascii_json(std::string_view text, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const std::size_t run = ascii_run(p, i, n);
    std::memcpy(out, p + i, run);
    out += run;
    i += run;
    if (i == n) break;
    char32_t code = 0;
    const std::size_t len = sequence_at(p, i, n, code);
    if (len == 0) return;  // not what ascii_json_size measured
    if (code >= 0x10000) {
      code -= 0x10000;
      out = put_escape(out, 0xD800 + (code >> 10));
      out = put_escape(out, 0xDC00 + (code & 0x3FF));
    } else {
      out = put_escape(out, code);
    }
    i += len;
  }
}

}  // namespace kshell
