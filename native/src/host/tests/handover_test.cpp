// World files named on the command line or by a second launch.
#include <gtest/gtest.h>

#include "host/handover.hpp"

// Checks how a world file is picked from a command line and how its path is resolved. The first
// argument after the program name that ends in .kestrel or .kestrel.json, in lower case, wins;
// those starting with a dash are passed over. A relative path is then joined to the folder given
// with it.
TEST(Handover, WorldFileTest) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> expected;
  } cases[] = {
      {{"kestrelon", "book.kestrel"}, "book.kestrel"},
      {{"kestrelon", "--flag", "book.kestrel"}, "book.kestrel"},
      {{"kestrelon", "a.kestrel", "b.kestrel"}, "a.kestrel"},
      {{"kestrelon", "old.kestrel.json"}, "old.kestrel.json"},
      {{"kestrelon", "book.KESTREL"}, std::nullopt},
      {{"kestrelon", "book.Kestrel.json"}, std::nullopt},
      {{"kestrelon", "book.json"}, std::nullopt},
      {{"kestrelon", "-book.kestrel"}, std::nullopt},
      {{"kestrelon", ".kestrel"}, ".kestrel"},
      {{"/opt/x.kestrel"}, std::nullopt},
      {{"kestrelon", "", "c.kestrel"}, "c.kestrel"},
      {{"kestrelon"}, std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(kestrelon::pending_file_from_args(c.args), c.expected) << c.args.back();
}

TEST(Handover, RelativePathsOfASecondLaunchBecomeAbsolute) {
  EXPECT_EQ(kestrelon::absolute_against("book.kestrel", "/home/ana/books"), "/home/ana/books/book.kestrel");
  // The parent step is folded away: /home/ana/books/../b.kestrel becomes /home/ana/b.kestrel.
  EXPECT_EQ(kestrelon::absolute_against("../b.kestrel", "/home/ana/books"), "/home/ana/b.kestrel");
  EXPECT_EQ(kestrelon::absolute_against("/abs/b.kestrel", "/home/ana"), "/abs/b.kestrel");
}
