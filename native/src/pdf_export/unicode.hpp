#pragma once
// Small Unicode helpers over UTF-8 text (the JSON reader has validated it).
#include <string>
#include <string_view>

#include "common/utf8.hpp"

namespace kestrelon::pdf {

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// Whether the text is in Normalization Form C already.
bool is_nfc(std::string_view text);
// The text in Normalization Form C: a letter followed by combining marks
// becomes the precomposed letter where Unicode has one ("e\u0301" → "é").
std::string to_nfc(std::string_view text);
// Full upper-case mapping (ß becomes SS) of the letters of the Latin, Greek and
// Cyrillic scripts; other characters are kept.
std::string to_upper(std::string_view text);

}  // namespace kestrelon::pdf
