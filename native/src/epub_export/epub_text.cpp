/*
 * Handles text at the byte level for the EPUB writer: XML escaping, Unicode trimming, UTF-8
 * checks, UUIDs, dates and plain numbers. Escaping and trimming walk UTF-8 by hand and tolerate
 * malformed input, while is_valid_utf8 is the strict test. The parsers return nullopt for input
 * they reject, which lets callers skip a bad value. Date conversion in both directions counts
 * years from March, so the leap day falls at the end of a year. The functions share no mutable
 * state.
 */
#include "epub_export/epub_text.hpp"

#include <charconv>
#include <chrono>
#include <random>

namespace kestrelon::epub {

namespace {

// Length of the UTF-8 sequence led by `b`, or 1 for a stray byte.
std::size_t sequence_length(unsigned char b) {
  // Covers ASCII as well as continuation bytes met without a lead byte.
  if (b < 0xC0) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  if (b < 0xF8) return 4;
  return 1;
}

// Whether the sequence at text[i] (of length n) is a character XML forbids.
bool forbidden(std::string_view text, std::size_t i, std::size_t n) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (n == 1) return b0 < 0x20 && b0 != '\t' && b0 != '\n' && b0 != '\r';
  if (n != 3 || i + 2 >= text.size()) return false;
  const auto b1 = static_cast<unsigned char>(text[i + 1]), b2 = static_cast<unsigned char>(text[i + 2]);
  if (b0 == 0xED && b1 >= 0xA0) return true;                      // U+D800..U+DFFF
  return b0 == 0xEF && b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF);  // U+FFFE, U+FFFF
}

// Copies one sequence at a time, leaving out forbidden characters and replacing markup characters.
// The input is escaped as plain text, so an existing "&amp;" becomes "&amp;amp;".
std::string escape(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Capped at the bytes that remain, so a sequence cut off at the end, such as E2 82, is copied
    // as two bytes instead of being read past the end.
    std::size_t n = std::min(sequence_length(static_cast<unsigned char>(c)), text.size() - i);
    if (forbidden(text, i, n)) {
      i += n;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default:
        out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

// Length of a White_Space character starting at text[i], or 0.
std::size_t space_at(std::string_view text, std::size_t i) {
  // Positions past the end read as 0, which matches none of the tests below, so a truncated
  // sequence is not taken for a space.
  auto b = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  const unsigned b0 = b(0);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  if (b0 == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (b0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  // The lower bound on the third byte keeps stray non-continuation bytes out. U+200B, E2 80 8B,
  // lies just past the range and is not trimmed.
  if (b0 == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF) && b(2) >= 0x80)
    return 3;                                                // U+2000..200A, 2028, 2029, 202F
  if (b0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (b0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of a White_Space character ending just before text[end], or 0.
std::size_t space_before(std::string_view text, std::size_t end) {
  // Tries longer tails until one is a space that ends exactly at `end`. For C2 A0 the lone A0
  // fails at n = 1 and the pair matches at n = 2.
  for (std::size_t n = 1; n <= 3 && n <= end; ++n)
    if (space_at(text, end - n) == n) return n;
  return 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February belong to the previous year here, so that a leap day is the last day of
  // its year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March: that date gives 0 and 1 April gives (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
  // 1970-01-01, era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

void append_padded(std::string& out, std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  // Pads but does not cut, so a year beyond 9999 keeps its full digits.
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

std::string escape_xml(std::string_view text) { return escape(text, false); }
std::string escape_xml_attribute(std::string_view text) { return escape(text, true); }

// Returns a view into the caller's storage, so that text must outlive the result. Text made up of
// white space gives an empty view, which is_blank relies on.
std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0, end = text.size();
  while (start < end) {
    const std::size_t n = space_at(text, start);
    if (n == 0) break;
    start += n;
  }
  while (end > start) {
    const std::size_t n = space_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(start, end - start);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned b0 = p[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    // Bounds for the second byte, narrowed for four lead bytes: E0 and F0 exclude overlong forms,
    // ED excludes surrogates and F4 excludes values past U+10FFFF. Later bytes use the full 80..BF
    // range.
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // The length test comes first, so the second byte is not read beyond the end.
    if (n - i < len || p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

std::optional<Uuid> parse_uuid(std::string_view text) {
  constexpr std::string_view urn = "urn:uuid:";
  // The urn and braced forms must carry hyphens; bare text may also be 32 digits in a row. The
  // "urn:uuid:" prefix is matched in lower case.
  bool must_hyphenate = true;
  if (text.starts_with(urn)) {
    text.remove_prefix(urn.size());
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  } else {
    must_hyphenate = false;
  }
  const bool hyphenated = text.size() == 36;
  if (!hyphenated && (must_hyphenate || text.size() != 32)) return std::nullopt;
  Uuid id{};
  std::size_t digit = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Four hyphens out of 36 characters leave 32 digits, which exactly fill the 16 bytes.
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = hex_value(text[i]);
    if (v < 0) return std::nullopt;
    // The first digit of a pair is the high half: "4f" stores 0x40, then ORs in 0x0F to give 0x4F.
    id[digit / 2] = static_cast<std::uint8_t>(id[digit / 2] | (digit % 2 ? v : v << 4));
    ++digit;
  }
  return id;
}

Uuid random_uuid_v4() {
  std::random_device device;
  Uuid id{};
  for (std::size_t i = 0; i < id.size(); i += 4) {
    const std::uint32_t r = device();
    for (std::size_t k = 0; k < 4; ++k) id[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  // Sets the version to 4 in the high half of byte 6, and the next line sets the top two bits of
  // byte 8 to binary 10, the standard variant. 0xAB becomes 0x4B and 0xFF becomes 0xBF.
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
  return id;
}

std::string format_uuid(const Uuid& id) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[id[i] >> 4];
    out += digits[id[i] & 0xF];
  }
  return out;
}

std::optional<std::int64_t> parse_calendar_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Gives -1 on a non-digit, which the range checks on year, month and day then reject. The length
  // test above keeps its indexes in bounds.
  auto number = [&](std::size_t at, std::size_t n) -> int {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1) return std::nullopt;
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int last = month == 2 && leap_year(year) ? 29 : days[month - 1];
  if (day > last) return std::nullopt;
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400;
}

std::string format_utc_time(std::int64_t t) {
  std::int64_t days = t / 86400, secs = t % 86400;
  // Division rounds toward zero, so times before 1970 need a step back: t = -1 gives day 0 and
  // second -1, corrected to day -1 and second 86399, which is 1969-12-31T23:59:59Z.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe so that dividing by 365 yields the year within the era. For day
  // 0, doe is 135080 and (135080 - 92 + 3 - 0) / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 10 and 11 are January and February; the year below gains one
  // for them. Day 0 has mp = 10, hence month 1 and year 369 + 1600 + 1 = 1970.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  std::string out;
  append_padded(out, y, 4);
  out += '-';
  append_padded(out, m, 2);
  out += '-';
  append_padded(out, d, 2);
  out += 'T';
  append_padded(out, secs / 3600, 2);
  out += ':';
  append_padded(out, secs / 60 % 60, 2);
  out += ':';
  append_padded(out, secs % 60, 2);
  out += 'Z';
  return out;
}

std::int64_t now_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string format_plain_number(double x) {
  // Fixed notation holds at most 309 integer digits or 1074 fraction digits.
  char buf[1100];
  // Without a precision argument to_chars picks the shortest digits that round-trip, and it
  // ignores the locale: 2.0 gives "2" and 1.5 gives "1.5".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (ec != std::errc{}) return "0";
  return std::string(buf, end);
}

}  // namespace kestrelon::epub
