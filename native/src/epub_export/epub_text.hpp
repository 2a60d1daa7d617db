#pragma once
// Text helpers of the EPUB writer: XML escapes, trimming, UUIDs and dates.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelon::epub {

// "&", "<" and ">" become entities; quotes stay. Characters that XML 1.0
// forbids (C0 controls other than tab, line feed and carriage return,
// U+FFFE, U+FFFF and encoded surrogates) are dropped.
std::string escape_xml(std::string_view text);
// escape_xml, and a double quote becomes "&quot;": for attribute values.
std::string escape_xml_attribute(std::string_view text);
// Removes Unicode White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);
bool is_blank(std::string_view text);
// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view text);

using Uuid = std::array<std::uint8_t, 16>;
// Reads the 32-digit, hyphenated 8-4-4-4-12, braced and "urn:uuid:" forms,
// hexadecimal digits in either case.
std::optional<Uuid> parse_uuid(std::string_view text);
Uuid random_uuid_v4();
// Lower-case hyphenated form.
std::string format_uuid(const Uuid& id);

// A calendar date written YYYY-MM-DD and nothing else, as seconds since the
// Unix epoch at 00:00:00 UTC of that day.
std::optional<std::int64_t> parse_calendar_date(std::string_view text);
// "%Y-%m-%dT%H:%M:%SZ".
std::string format_utc_time(std::int64_t unix_seconds);
std::int64_t now_unix_seconds();

// The shortest decimal that reads back as `x`, in plain notation (no
// exponent, no trailing zeros, no point for whole numbers). `x` is finite.
std::string format_plain_number(double x);

}  // namespace kestrelon::epub
