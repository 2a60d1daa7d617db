/*
 * Joins words into one text and writes that same text once for each dictionary.
 */
#include "spelling_words.hpp"

#include <iostream>

#include "fileio.hpp"

namespace kshell::detail {

// Each word ends its line, the last too: "ab" and "cd" give "ab\ncd\n".
std::string spelling_word_list(const std::vector<std::string>& words) {
  std::string list;
  for (const auto& w : words) list += w + "\n";
  return list;
}

void write_spelling_words(const std::filesystem::path& folder, const std::vector<std::string>& dictionaries,
                          const std::string& list) {
  // With an error code, create_directories reports failure without throwing, so the loop still
  // runs.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const auto& language : dictionaries) {
    if (int err = write_file_atomic(folder / (language + ".dic"), list))
      std::cerr << "kshell: cannot write the spelling words for " << language << ": " << os_error_text(err) << "\n";
  }
}

}  // namespace kshell::detail
