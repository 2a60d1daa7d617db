#pragma once
// A JSON text in UTF-8 rewritten as the same JSON in ASCII: every character
// outside ASCII becomes its \u escape (a surrogate pair of them beyond the
// basic plane). JSON allows such characters only inside strings, where the
// escape stands for the very same character; anywhere else both texts are
// refused alike. The page's engine turns an ASCII text into a string with
// one byte a character and parses that several times as fast as a decoded
// UTF-8 text. Toolkit-free: the web extension uses it.
#include <cstddef>
#include <optional>
#include <string_view>

namespace kshell {

// The size of the ASCII form of `text`, or nothing when `text` is not
// well-formed UTF-8 or has a character outside ASCII right after a backslash
// that escapes it (it is then left to a decoder that mends it, and to the
// parser, which refuses the escape).
std::optional<std::size_t> ascii_json_size(std::string_view text);

// Writes the ASCII form of `text` (well-formed, as ascii_json_size found it)
// to `out`, which holds ascii_json_size(text) bytes.
void write_ascii_json(std::string_view text, char* out);

}  // namespace kshell
