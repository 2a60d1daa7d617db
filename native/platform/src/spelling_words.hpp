#pragma once
// The words the spell checker takes as written, as enchant (WebKit's spell
// checker) reads them: a personal word list per dictionary,
// "<dictionary>.dic" in its configuration folder, one word a line. Enchant
// reads a list again whenever the file has changed: the words apply to the
// text checked from then on, with no new dictionary to load.
#include <filesystem>
#include <string>
#include <vector>

namespace kshell::detail {

// The words as the text of a word list.
std::string spelling_word_list(const std::vector<std::string>& words);

// Writes the list as each dictionary's word list in the folder, which is
// made when missing. A list that cannot be written is told on standard
// error; the others are written still.
void write_spelling_words(const std::filesystem::path& folder, const std::vector<std::string>& dictionaries,
                          const std::string& list);

}  // namespace kshell::detail
