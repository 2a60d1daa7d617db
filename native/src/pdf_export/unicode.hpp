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
// The capital of WinAnsiEncoding that sets the lower-case letter `c` in small
// capitals and that a reader of the PDF can read back as `c` (é gives É);
// 0 for any other character (capitals, ß, µ, letters outside the encoding).
char32_t small_capital(char32_t c);

}  // namespace kestrelon::pdf
