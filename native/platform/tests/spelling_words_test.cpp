// The spell checker's word lists, written where enchant reads them.
#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "spelling_words.hpp"

namespace {

using kshell_test::read_all;
using kshell_test::TempDir;
namespace fs = std::filesystem;

TEST(SpellingWords, EachDictionaryGetsTheWordsOneALineAndLosesThoseDropped) {
  TempDir tmp;
  const auto folder = tmp.path() / "cache" / "spelling";  // not there yet
  const std::vector<std::string> dictionaries = {"pt_BR", "en_US"};
  kshell::detail::write_spelling_words(folder, dictionaries,
                                       kshell::detail::spelling_word_list({"Aldara", "Vale de Ossos", "Kestrel"}));
  for (const auto& d : dictionaries)
    EXPECT_EQ(read_all(folder / (d + ".dic")), "Aldara\nVale de Ossos\nKestrel\n") << d;

  // A world closed, another opened: the lists hold its words alone.
  kshell::detail::write_spelling_words(folder, dictionaries, kshell::detail::spelling_word_list({"Orun"}));
  for (const auto& d : dictionaries) EXPECT_EQ(read_all(folder / (d + ".dic")), "Orun\n") << d;
  kshell::detail::write_spelling_words(folder, dictionaries, kshell::detail::spelling_word_list({}));
  for (const auto& d : dictionaries) EXPECT_EQ(read_all(folder / (d + ".dic")), "") << d;
}

TEST(SpellingWords, AListThatCannotBeWrittenLeavesTheOthersWritten) {
  TempDir tmp;
  const auto folder = tmp.path() / "spelling";
  fs::create_directories(folder / "en_US.dic");  // a folder where the list should be
  kshell::detail::write_spelling_words(folder, {"en_US", "pt_BR"}, "Aldara\n");
  EXPECT_TRUE(fs::is_directory(folder / "en_US.dic"));
  EXPECT_EQ(read_all(folder / "pt_BR.dic"), "Aldara\n");
}

}  // namespace
