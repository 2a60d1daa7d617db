// The host's own commands, as the invoke handler and the driver run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/app_context.hpp"
#include "host/commands.hpp"
#include "host/handover.hpp"
#include "kshell/kshell.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using host_test::run_process;
using nlohmann::json;

namespace {
// Runs one command against a host without spell checking. A name that is not handled fails the
// test, but an error answer is returned in its place so that the caller can still read its fields.
// The host only points at the plugin settings, which is enough because the command has finished
// before this function returns.
kestrelon::CommandAnswer call(const std::string& name, const json& args, kestrelon::PendingFile* pending = nullptr,
                              const json& plugins = json::object(), bool bytes = false) {
  kestrelon::CommandHost host{.pending = pending, .plugin_settings = &plugins, .spell_checking = {}};
  auto a = kestrelon::run_command(name, args, bytes, host);
  EXPECT_TRUE(a) << name;
  return a.value_or(kestrelon::CommandAnswer::error("not handled"));
}
}  // namespace

// The program path is passed over by position and -v by its dash, so the third argument is the one
// stored. The answer is JSON text, hence the quotes inside the expected string, and taking the
// file empties the slot: the second call answers null.
TEST(Commands, TakePendingFileOnce) {
  kestrelon::PendingFile pending;
  kestrelon::store_pending_file(pending, {"kestrelon", "-v", "my world.kestrel"});
  auto first = call("take_pending_file", json::object(), &pending);
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.text, "\"my world.kestrel\"");
  EXPECT_EQ(call("take_pending_file", json::object(), &pending).text, "null");

  // A launch that named no file answers the same null as one whose file was already taken.
  kestrelon::PendingFile empty;
  EXPECT_EQ(call("take_pending_file", json::object(), &empty).text, "null");

  // A name in another encoding than UTF-8 (Latin-1 "é" here): its stray byte becomes U+FFFD.
  kestrelon::PendingFile latin;
  // In UTF-8 the byte E9 would open a three-byte sequence, but the dot after it cannot continue
  // one. Only that byte is replaced, by the three bytes EF BF BD, and the name's ending survives.
  kestrelon::store_pending_file(latin, {"kestrelon", "/w/Mundo\xE9.kestrel"});
  auto mended = call("take_pending_file", json::object(), &latin);
  EXPECT_TRUE(mended.ok) << mended.text;
  EXPECT_EQ(mended.text, "\"/w/Mundo\xEF\xBF\xBD.kestrel\"");
}

// Both conditions are tried apart: the updater entry may be an empty object but must be there, and
// the path is compared by whole components with their case, so windowsapps passes while
// WindowsApps is refused even as the last component.
TEST(Commands, CanSelfUpdate) {
  json with = {{"updater", json::object()}};
  EXPECT_TRUE(kestrelon::can_self_update_for(with, fs::path("/opt/kestrelon/kestrelon")));
  EXPECT_FALSE(kestrelon::can_self_update_for(with, fs::path("/Program Files/WindowsApps/k/kestrelon")));
  EXPECT_TRUE(kestrelon::can_self_update_for(with, fs::path("/Program Files/windowsapps/k/kestrelon")));
  EXPECT_FALSE(kestrelon::can_self_update_for(with, fs::path("/WindowsApps")));
  // An executable whose path is unknown counts as one that may not replace itself.
  EXPECT_FALSE(kestrelon::can_self_update_for(with, std::nullopt));
  EXPECT_FALSE(kestrelon::can_self_update_for(json::object(), fs::path("/opt/kestrelon")));
  // The real executable, with the real configuration.
  auto plugins = json::parse(kestrelon::config_text)["plugins"];
  // Through the command the path is that of the running test program, so the two answers differ by
  // the plugin settings alone.
  EXPECT_EQ(call("can_self_update", json::object(), nullptr, plugins).text, "true");
  EXPECT_EQ(call("can_self_update", json::object(), nullptr, json::object()).text, "false");
}

TEST(Commands, SetSpellLanguageTurnsTheShellsCheckerToTheLanguagesDictionary) {
  std::vector<std::vector<std::string>> asked;
  json plugins = json::object();
  kestrelon::CommandHost host{nullptr, &plugins, [&](const std::vector<std::string>& dictionaries) {
                                asked.push_back(dictionaries);
                                return dictionaries;
                              }};
  struct Case {
    json args;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {{{"language", "en"}}, true, R"(["en_US"])"},
      {{{"language", "pt"}}, true, R"(["pt_BR"])"},
      {{{"language", "fr"}}, false, "invalid args `language` for command `set_spell_language`: no dictionary for fr"},
      {{{"language", 3}}, false, "invalid args `language` for command `set_spell_language`: expected a string"},
      {json::object(), false,
       "invalid args `language` for command `set_spell_language`: command set_spell_language missing required key "
       "language"},
  };
  for (const auto& c : cases) {
    auto a = kestrelon::run_command("set_spell_language", c.args, false, host);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ok, c.ok) << c.args;
    EXPECT_EQ(a->text, c.text) << c.args;
  }
  // Five calls leave two entries: the unknown language, the number and the missing key are refused
  // before the checker is asked.
  EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"en_US"}, {"pt_BR"}})) << "a refused call changes nothing";
  // Without a shell to ask, no dictionary is in use.
  EXPECT_EQ(call("set_spell_language", {{"language", "en"}}).text, "[]");
}

// The table covers the choice of candidates alone; the part after it runs the command to see how
// the candidates are tried.
TEST(Commands, SpellingFollowsTheRegionOfTheAuthorsLocaleWhereTheSystemHasItsDictionary) {
  struct Case {
    std::vector<std::string> locales;
    std::string language;
    std::vector<std::string> dictionaries;
  };
  // A region counts only when the locale has the wanted language and a well-formed region:
  // en_GB.UTF-8 gives en_GB followed by the default en_US, whereas en_, en_GBR and en_1X add
  // nothing. A default that a locale already named is not repeated, so en_US.UTF-8 with en_CA
  // gives en_US, en_CA and keeps the locales' order.
  const Case cases[] = {
      {{"en_GB.UTF-8"}, "en", {"en_GB", "en_US"}},
      {{"en", "en_GB", "C.UTF-8"}, "en", {"en_GB", "en_US"}},
      {{"pt_PT.UTF-8"}, "pt", {"pt_PT", "pt_BR"}},
      {{"pt_PT@euro", "pt-pt", "en_AU.utf8"}, "pt", {"pt_PT", "pt_BR"}},
      {{"pt_BR.UTF-8"}, "en", {"en_US"}},  // the interface's language decides; only its region comes from the locale
      {{"en_US.UTF-8", "en_CA"}, "en", {"en_US", "en_CA"}},
      {{"C", "POSIX", "en", "en_", "en_GBR", "en_1X", ""}, "en", {"en_US"}},
      {{}, "pt", {"pt_BR"}},
      {{"fr_FR"}, "fr", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kestrelon::spell_dictionaries(c.language, c.locales), c.dictionaries) << c.language;

  // The first the system has is taken: none for en_ZA here, so en_US.
  std::vector<std::string> asked;
  json plugins = json::object();
  // An empty answer from the checker means that the system lacks the dictionary, which is how
  // en_ZA is made missing here.
  kestrelon::CommandHost host{nullptr, &plugins, [&](const std::vector<std::string>& dictionaries) {
                                asked.push_back(dictionaries.at(0));
                                return dictionaries[0] == "en_ZA" ? std::vector<std::string>{} : dictionaries;
                              }};
  // Set after construction, because the initializer above stops at the third member and leaves the
  // locales empty.
  host.locales = {"en_ZA.UTF-8"};
  auto answer = kestrelon::run_command("set_spell_language", {{"language", "en"}}, false, host);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, R"(["en_US"])");
  // The candidates are offered one call at a time: en_ZA comes back empty, so en_US is asked for
  // next, and the command answers with that second result.
  EXPECT_EQ(asked, (std::vector<std::string>{"en_ZA", "en_US"}));
}

// Runs good and bad word lists through the command and records what reaches the shell, so a
// refusal is checked both by its message and by the absence of a call.
TEST(Commands, SetSpellWordsHandsTheShellWordsItChecksNothingOf) {
  std::vector<std::vector<std::string>> given;
  json plugins = json::object();
  kestrelon::CommandHost host{nullptr, &plugins, nullptr};
  host.spell_words = [&](const std::vector<std::string>& words) { given.push_back(words); };
  struct Case {
    json args;
    bool ok;
    std::string text;
  };
  const std::string bad = "invalid args `words` for command `set_spell_words`: ";
  // The limit is in bytes, not characters, and 201 letters are one too many. A line break counts
  // as a space, and an empty word or a number gets the same message as a word that is too long. A
  // value that is no list at all has a message of its own.
  const Case cases[] = {
      {{{"words", {"Kael", "Emberhold", "Ætherë"}}}, true, "null"},
      {{{"words", json::array()}}, true, "null"},
      {{{"words", {"Kael Emberhold"}}}, false, bad + "expected words without spaces, of at most 200 bytes"},
      {{{"words", {"a\nb"}}}, false, bad + "expected words without spaces, of at most 200 bytes"},
      {{{"words", {""}}}, false, bad + "expected words without spaces, of at most 200 bytes"},
      {{{"words", {std::string(201, 'a')}}}, false, bad + "expected words without spaces, of at most 200 bytes"},
      {{{"words", {5}}}, false, bad + "expected words without spaces, of at most 200 bytes"},
      {{{"words", "Kael"}}, false, bad + "expected a list of words"},
      {json::object(), false, bad + "command set_spell_words missing required key words"},
  };
  for (const auto& c : cases) {
    auto a = kestrelon::run_command("set_spell_words", c.args, false, host);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ok, c.ok) << c.args;
    EXPECT_EQ(a->text, c.text) << c.args;
  }
  // The empty list is a valid call and is handed on like any other, so it appears as the second
  // entry; the seven refused calls add none.
  EXPECT_EQ(given, (std::vector<std::vector<std::string>>{{"Kael", "Emberhold", "Ætherë"}, {}}))
      << "a refused call changes nothing";
}

// Names are matched whole: another case, a trailing space, a dash for an underscore, an empty name
// and a plugin's command all give no answer, which differs from an error answer. The host is left
// with null pointers, so these names must be turned away without using it.
TEST(Commands, OnlyTheCommandsNamesAreHandled) {
  kestrelon::CommandHost host{};
  for (const char* name : {"Build_pdf", "BUILD_ZIP", "take_pending_file ", "export-epub", "", "plugin:fs|exists"})
    EXPECT_FALSE(kestrelon::run_command(name, json::object(), false, host)) << name;
}

// Each message names the argument, the command and the cause, and the whole text is compared, so
// rewording one in the command code breaks this test.
TEST(Commands, ArgumentErrors) {
  struct Case {
    const char* command;
    json args;
    bool bytes;
    std::string expected;
  } cases[] = {
      {"build_pdf", json::object(), false,
       "invalid args `spec` for command `build_pdf`: command build_pdf missing required key spec"},
      {"build_pdf", json::array(), false,
       "invalid args `spec` for command `build_pdf`: command build_pdf missing required key spec"},
      {"build_pdf", json::object(), true,
       "invalid args `spec` for command `build_pdf`: command build_pdf expected a value for key spec but the IPC "
       "call used a bytes payload"},
      {"build_zip",
       {{"other", 1}},
       false,
       "invalid args `entries` for command `build_zip`: command build_zip missing required key entries"},
      {"export_epub",
       {{"chapters", 5}},
       false,
       "invalid args `title` for command `export_epub`: command export_epub missing required key title"},
      {"export_epub",
       {{"title", nullptr}, {"chapters", json::array()}},
       false,
       "invalid args `title` for command `export_epub`: invalid type: null, expected a string"},
      {"export_epub",
       {{"title", "T"}, {"chapters", json::array()}, {"coverPng", {1, 256}}},
       false,
       "invalid args `coverPng` for command `export_epub`: invalid value: integer `256`, expected u8"},
      {"export_epub",
       {{"title", "T"}, {"chapters", json::array()}, {"coverPng", {-1}}},
       false,
       "invalid args `coverPng` for command `export_epub`: invalid value: integer `-1`, expected u8"},
      {"export_epub",
       {{"title", "T"}, {"chapters", json::array()}, {"coverPng", {1.5}}},
       false,
       "invalid args `coverPng` for command `export_epub`: invalid type: floating point `1.5`, expected u8"},
      {"build_pdf",
       {{"spec", nullptr}},
       false,
       "invalid args `spec` for command `build_pdf`: invalid type: null, expected struct PdfSpec"},
  };
  for (auto& c : cases) {
    auto a = call(c.command, c.args, nullptr, json::object(), c.bytes);
    EXPECT_FALSE(a.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(a.text, c.expected) << c.args.dump();
  }
}

TEST(Commands, ByteAnswersAreBytesOrCompactArrays) {
  EXPECT_EQ(kestrelon::bytes_to_json({}), "[]");
  // The values sit on both sides of each change in digit count, 9 and 10, 99 and 100, up to the
  // largest byte, and end with a shorter number after a longer one.
  EXPECT_EQ(kestrelon::bytes_to_json({0, 7, 9, 10, 99, 100, 255, 80}), "[0,7,9,10,99,100,255,80]");
  // The unknown key shows that arguments a command does not use are passed over instead of
  // refused.
  auto zip = call("build_zip", {{"entries", json::array()}, {"ignored", true}});
  ASSERT_TRUE(zip.ok) << zip.text;
  ASSERT_TRUE(zip.bytes);
  ASSERT_EQ(zip.bytes->size(), 22u) << "an empty archive is its end record";
  EXPECT_EQ(zip.bytes->at(0), 'P');
  // As the script-message road carries them.
  auto as_json = kestrelon::CommandAnswer(zip).json_text();
  EXPECT_EQ(json::parse(as_json).size(), 22u);
  EXPECT_EQ(as_json.find(' '), std::string::npos);
}

// Each case is answered twice, once from the raw text and once from a parsed tree, and the two
// answers must agree in success, text and bytes. This guards the separate reader that build_pdf
// uses for text against drifting from the tree's reader.
TEST(Commands, ArgumentsReadFromTheirTextAnswerAsFromTheTree) {
  // The body road hands build_pdf its arguments' text unread; every call
  // must answer exactly as the same arguments read into a tree do.
  const std::string blocks =
      R"("blocks":[{"style":"heading1","spans":[{"text":"One"}]},)"
      R"({"style":"body","spans":[{"text":"A first line, "},{"text":"and more","italic":true}]})";
  // The blocks list is left open in the shared part, so a case can append further blocks, each
  // starting with a comma, before the closing brackets are added.
  auto book = [&](const std::string& more_blocks) {
    return R"({"spec":{"title":"T","page":{"widthMm":148,"heightMm":210,"marginTopMm":20,"marginBottomMm":20,)"
           R"("marginInnerMm":20,"marginOuterMm":15},"family":"serif","sizePt":11,"lineHeight":1.4,)"
           R"("pageNumbers":true,)" +
           blocks + more_blocks + "]}}";
  };
  // The case with two specs joins a first spec of 7 to the book without its opening brace, which
  // gives one object holding the key twice. The tree keeps the last value, so the text reader must
  // do so too.
  struct Case {
    const char* what;
    std::string command;
    std::string text;
    bool mended = false;  // the bridge reads the tree of a mended text
  } cases[] = {
      {"a book", "build_pdf", book("")},
      {"a lone surrogate, read as U+FFFD", "build_pdf", book(R"(,{"style":"body","spans":[{"text":"cut \ud83d"}]})"),
       true},
      {"no spec", "build_pdf", "{}"},
      {"a spec given twice: the last counts", "build_pdf", R"({"spec":7,)" + book("").substr(1)},
      {"a block that does not read", "build_pdf", book(R"(,{"style":"chapter"})")},
      {"a page with no size", "build_pdf",
       R"({"spec":{"title":"T","page":{"widthMm":0,"heightMm":0,"marginTopMm":0,"marginBottomMm":0,)"
       R"("marginInnerMm":0,"marginOuterMm":0},"family":"sans","sizePt":11,"lineHeight":1.2,"blocks":[]}})"},
      {"another command", "build_zip", R"({"entries":[]})"},
      {"an unknown command", "Build_pdf", "{}"},
      {"not JSON", "build_pdf", R"({"spec":)"},
      {"not an object", "build_pdf", "[1]"},
  };
  const json plugins = json::object();
  const kestrelon::CommandHost host{nullptr, &plugins, nullptr};
  for (const auto& c : cases) {
    kshell::Invoke by_text;
    by_text.command = c.command;
    by_text.args_text = c.text;
    // build_zip does not read text itself, so for that case the call must first turn the text into
    // a tree.
    auto from_text = kestrelon::answer_call(by_text, host);
    EXPECT_TRUE(by_text.args_text.empty()) << c.what << ": the text is given back";

    kshell::Invoke by_tree;
    by_tree.command = c.command;
    // With exceptions turned off, text that is no JSON gives a discarded value, which the check
    // further down looks for.
    by_tree.args = json::parse(c.text, nullptr, false);
    // The strict parser refuses a lone surrogate, so for this case the tree comes from the
    // bridge's own reading, which replaces it before parsing.
    if (c.mended) {
      by_tree.args_text = c.text;
      ASSERT_TRUE(by_tree.parse_args_text()) << c.what;
    }
    // Broken JSON and the array [1] end here: the text road must answer with a refusal, not with
    // the nothing that stands for an unknown command.
    if (by_tree.args.is_discarded() || !by_tree.args.is_object()) {
      // Refused by the bridge before any command runs, as on the other roads.
      ASSERT_TRUE(from_text) << c.what;
      EXPECT_FALSE(from_text->ok) << c.what;
      EXPECT_EQ(from_text->text, "malformed call") << c.what;
      continue;
    }
    auto from_tree = kestrelon::answer_call(by_tree, host);
    // For the unknown name both roads give nothing, and there is no answer left to compare.
    ASSERT_EQ(from_text.has_value(), from_tree.has_value()) << c.what;
    if (!from_text) continue;
    EXPECT_EQ(from_text->ok, from_tree->ok) << c.what;
    EXPECT_EQ(from_text->text, from_tree->text) << c.what;
    EXPECT_EQ(from_text->bytes, from_tree->bytes) << c.what;
    // Two equal failures would satisfy the comparisons above, so the plain book must also succeed
    // and give a document of real size.
    if (std::string(c.what) == "a book") {
      EXPECT_TRUE(from_text->ok && from_text->bytes && from_text->bytes->size() > 500) << from_text->text;
    }
  }
  // A command added to this set gets its arguments as unread text, so it needs cases of its own in
  // the table above.
  EXPECT_EQ(kestrelon::text_argument_commands(), std::set<std::string>{"build_pdf"});
}

// Runs the command-line driver as a separate process. Its exit status tells the outcomes apart: 0
// for a fulfilled call, 1 for a refused one with the message on the error stream, 2 for a name
// that is no command.
TEST(Commands, DriverAnswersAsThePageReceives) {
  auto dir = fs::temp_directory_path() / "kestrelon-driver";
  fs::create_directories(dir);
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before the driver reads them.
  std::ofstream(dir / "none.json") << "{}";
  std::ofstream(dir / "zip.json") << R"({"entries": []})";
  auto r = run_process(std::string(KESTRELON_CMD) + " take_pending_file " + (dir / "none.json").string() +
                       " --pending /w/a.kestrel");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\"/w/a.kestrel\"");
  r = run_process(std::string(KESTRELON_CMD) + " build_pdf " + (dir / "none.json").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "invalid args `spec` for command `build_pdf`: command build_pdf missing required key spec");
  r = run_process(std::string(KESTRELON_CMD) + " build_zip " + (dir / "zip.json").string());
  EXPECT_EQ(r.status, 0);
  // Without the body option bytes are printed as JSON text: 80, 75 and 5 are the letters P and K
  // and the first byte after them in the archive's end record.
  EXPECT_EQ(r.out.substr(0, 9), "[80,75,5,");
  r = run_process(std::string(KESTRELON_CMD) + " Build_zip " + (dir / "zip.json").string());
  EXPECT_EQ(r.status, 2);
  // By the body road: the same refusals, and bytes as they are.
  r = run_process(std::string(KESTRELON_CMD) + " build_pdf " + (dir / "none.json").string() + " --body");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "invalid args `spec` for command `build_pdf`: command build_pdf missing required key spec");
  r = run_process(std::string(KESTRELON_CMD) + " build_zip " + (dir / "zip.json").string() + " --body");
  EXPECT_EQ(r.status, 0);
  // The same empty archive as raw output is exactly its 22 bytes, with no brackets, commas or
  // final line break.
  EXPECT_EQ(r.out.size(), 22u);
  EXPECT_EQ(r.out.substr(0, 4), std::string("PK\x05\x06"));
  fs::remove_all(dir);
}
