// The host's start-up pieces and its own commands.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kshell/kshell.hpp"
#include "host/app_context.hpp"
#include "host/asset_table.hpp"
#include "host/commands.hpp"
#include "host/handover.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Binary mode keeps the bytes unchanged for exact comparison. A file that can't be opened reads as
// an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The status is the exit code, 0 to 255, or -1 when the process did not exit by itself, for
// example when a signal ended it.
struct ProcessResult {
  int status;
  std::string out;
  std::string err;
};

// Runs cmd through the shell. popen carries a single stream, so standard output comes through the
// pipe and standard error goes to a temporary file. The redirection is appended to the text, so in
// a pipeline it covers the last command only. The file name depends on the process id alone, so
// two calls in one process must not overlap.
ProcessResult run_process(const std::string& cmd) {
  fs::path err = fs::temp_directory_path() / ("kestrelon-err-" + std::to_string(::getpid()));
  FILE* p = ::popen((cmd + " 2>" + err.string()).c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  // The error file is read after pclose has waited for the child, when everything the child wrote
  // is there.
  ProcessResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, slurp(err)};
  fs::remove(err);
  return r;
}

// Saves the named environment variables and puts them back when the scope ends, also when a failed
// ASSERT returns early. names_ and saved_ run in parallel: the value at index i belongs to the
// name at index i.
class EnvGuard {
 public:
  explicit EnvGuard(std::vector<std::string> names) : names_(std::move(names)) {
    for (auto& n : names_) {
      const char* v = std::getenv(n.c_str());
      // The value is copied because a later setenv or unsetenv may invalidate the pointer from
      // getenv. nullopt records that the variable was unset, which differs from being empty.
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~EnvGuard() {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (saved_[i])
        ::setenv(names_[i].c_str(), saved_[i]->c_str(), 1);
      else
        ::unsetenv(names_[i].c_str());
    }
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Embedded page assets

TEST(Assets, EveryFileOfTheBuiltPageRoundTripsByteForByte) {
  kestrelon::EmbeddedAssets assets(kestrelon::asset_table_data());
  size_t files = 0;
  for (auto& e : fs::recursive_directory_iterator(KESTRELON_DIST_DIR)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // Keys are rooted at the page folder and use forward slashes, so assets/a.js under the folder
    // is looked up as "/assets/a.js".
    std::string key = "/" + fs::relative(e.path(), KESTRELON_DIST_DIR).generic_string();
    auto got = assets.get(key);
    ASSERT_TRUE(got) << key;
    std::string expected = slurp(e.path());
    EXPECT_EQ(std::string(got->begin(), got->end()), expected) << key;
  }
  // The loop has found an entry for each file, so an equal count means the table holds nothing
  // that is not on disk.
  EXPECT_EQ(assets.list().size(), files);
  for (auto& [key, stored] : assets.list()) EXPECT_FALSE(stored.empty()) << key;
}

// A key is matched as it stands: no case folding, no added or collapsed slash, no resolving of
// "..", and no default document for "/" or the empty key.
TEST(Assets, LookupIsExactAndCaseSensitive) {
  kestrelon::EmbeddedAssets assets(kestrelon::asset_table_data());
  ASSERT_TRUE(assets.get("/index.html"));
  for (const char* key : {"/INDEX.html", "/Index.html", "index.html", "/index.html/", "//index.html", "/", "",
                          "/assets/../index.html", "/nothing.js"})
    EXPECT_FALSE(assets.get(key)) << key;
}

TEST(Assets, ScriptHashesCoverEveryScriptInNameOrder) {
  kestrelon::EmbeddedAssets assets(kestrelon::asset_table_data());
  std::vector<std::string> scripts;
  // The size test comes first because size() - 3 would wrap around for a shorter key.
  for (auto& [key, _] : assets.list())
    if (key.size() > 3 && key.substr(key.size() - 3) == ".js") scripts.push_back(key);
  auto hashes = assets.script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), scripts.size());  // the page document has no inline script
  for (auto& h : hashes) {
    // A source expression has 8 characters in 'sha256- with its opening quote, 44 of base64 for
    // the 32-byte digest, and 1 closing quote: 53.
    EXPECT_EQ(h.size(), 53u) << h;
    EXPECT_EQ(h.rfind("'sha256-", 0), 0u) << h;
    EXPECT_EQ(h.back(), '\'');
  }
  // Checked against an independent digest of the first script.
  std::sort(scripts.begin(), scripts.end(), [](std::string a, std::string b) {
    for (auto* s : {&a, &b})
      for (auto& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a < b;
  });
  // substr(1) drops the leading slash; joining an absolute path would discard the page folder.
  fs::path first = fs::path(KESTRELON_DIST_DIR) / scripts.front().substr(1);
  // -w0 stops base64 from wrapping lines or ending with a newline, so the output can be put
  // between the quotes as it is.
  auto digest = run_process("openssl dgst -sha256 -binary '" + first.string() + "' | base64 -w0");
  if (digest.status == 0) EXPECT_EQ(hashes.front(), "'sha256-" + digest.out + "'");
}

TEST(Assets, ContentTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},          {"/assets/index-a1b2c3d4.js", "text/javascript"},
      {"/assets/index-a1b2c3d4.css", "text/css"}, {"/icon.svg", "image/svg+xml"},
      {"/assets/lora-latin-400.woff", "font/woff"}, {"/assets/lora-latin-400.woff2", "font/woff2"},
  };
  for (auto& [path, type] : cases) EXPECT_EQ(kshell::content_type_for(path), type) << path;
}

// ---------------------------------------------------------------------------
// Built-in configuration

TEST(Configuration, WindowIdentityAndPlugins) {
  auto ctx = kestrelon::build_app_context(nullptr);
  EXPECT_EQ(ctx.product_name, "Kestrelon");
  EXPECT_EQ(ctx.version, "1.9.0");
  EXPECT_EQ(ctx.identifier, "dev.qorv.kestrelon");
  ASSERT_EQ(ctx.windows.size(), 1u);
  const auto& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Kestrelon");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(800, 600));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(360, 500));
  EXPECT_TRUE(w.maximized);
  EXPECT_FALSE(w.zoom_hotkeys);
  // This has to be an assertion that stops the test: operator[] on a non-const json inserts null
  // for a missing key, and the conversion to a string below would then throw.
  ASSERT_TRUE(ctx.plugins.contains("updater"));
  auto endpoint = ctx.plugins["updater"]["endpoints"][0].get<std::string>();
  // The scheme and the path are checked separately, which leaves the host out of the test. The
  // double-brace placeholders must still be there literally, not yet filled in.
  EXPECT_NE(endpoint.find("https://"), std::string::npos);
  EXPECT_NE(endpoint.find("/update/qorvdev/kestrelon/{{target}}-{{arch}}/{{current_version}}"), std::string::npos);
  EXPECT_EQ(ctx.plugins["updater"]["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ(ctx.icon_rgba.size(), 4096u);
  // With four bytes to a pixel in red, green, blue, alpha order, index 3 is the alpha of the first
  // pixel.
  EXPECT_EQ(ctx.icon_rgba[3], 0) << "the corner pixel is fully transparent";
  EXPECT_EQ(ctx.capability.granted.size(), 129u);
  EXPECT_EQ(ctx.capability.window_pattern, "main");
  EXPECT_EQ(ctx.capability.fs_allow.size(), 17u);
  EXPECT_EQ(ctx.capability.fs_deny, std::vector<std::string>{"$APPLOCALDATA/EBWebView/**"});
  EXPECT_EQ(ctx.capability.url_allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  // The count above would not notice one permission swapped for another, so these names are
  // checked to be absent one by one.
  for (const char* refused : {"process:exit", "window:close", "window:set_title", "fs:rename", "shell:execute"})
    EXPECT_FALSE(ctx.capability.granted.count(refused)) << refused;
}

TEST(Configuration, PolicyDirectivesInOrderWithScriptHashes) {
  auto ctx = kestrelon::build_app_context(nullptr);
  const std::vector<std::string> directives = {"default-src", "script-src", "style-src", "img-src", "font-src",
                                               "connect-src"};
  std::vector<std::string> seen;
  // Splits the policy at semicolons and keeps the first word of each part: " script-src 'self'"
  // loses its leading space and gives "script-src". A directive without values is kept whole,
  // because find returns npos.
  std::istringstream in(ctx.csp);
  std::string part;
  while (std::getline(in, part, ';')) {
    while (!part.empty() && part[0] == ' ') part.erase(0, 1);
    seen.push_back(part.substr(0, part.find(' ')));
  }
  // Comparing whole vectors fixes the order and also fails on an extra or missing directive.
  EXPECT_EQ(seen, directives);
  EXPECT_NE(ctx.csp.find("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
                         "data: blob:"),
            std::string::npos);
  EXPECT_NE(ctx.csp.find("font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost https://"),
            std::string::npos);
  EXPECT_EQ(ctx.csp.find("ws://"), std::string::npos) << "the development server is not in the served policy";

  // The hashes go at the end of script-src, in the order given, and the other directives stay as
  // they were. An empty list has to return the policy unchanged, without even an added space.
  auto with = kshell::policy_with_hashes(ctx.csp, {"'sha256-A'", "'sha256-B'"});
  EXPECT_NE(with.find("script-src 'self' 'sha256-A' 'sha256-B'; style-src"), std::string::npos) << with;
  EXPECT_EQ(kshell::policy_with_hashes(ctx.csp, {}), ctx.csp);
}

TEST(Configuration, EmbeddedTextIsTheConfigurationFile) {
  auto doc = json::parse(kestrelon::config_text);
  EXPECT_EQ(doc["identifier"], "dev.qorv.kestrelon");
  EXPECT_TRUE(doc["plugins"].contains("updater"));
  // This looks at the raw text because the parsed document no longer holds any whitespace.
  EXPECT_NE(std::string(kestrelon::config_text).find("\n  \"productName\": \"Kestrelon\""), std::string::npos)
      << "two-space indentation";
}

TEST(Configuration, FailedBuildExitsWith101AndOneLine) {
  auto tmp = fs::temp_directory_path() / "kestrelon-failcfg";
  fs::create_directories(tmp);
  // LOCALAPPDATA points the child at a temporary folder instead of the user's own. DISPLAY is set
  // to empty, and the space after it ends the assignment, so that env takes the next word as the
  // program. KESTRELON_FAILCFG has to be a string literal, since it is joined to the text before
  // it.
  auto r = run_process("env LOCALAPPDATA=" + tmp.string() + " DISPLAY= " KESTRELON_FAILCFG);
  EXPECT_EQ(r.status, 101);
  // One newline means the message is a single, finished line.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("panicked"), std::string::npos) << r.err;
  fs::remove_all(tmp);
}

// ---------------------------------------------------------------------------
// Local application data

TEST(LocalAppData, FallsBackThroughTheEnvironment) {
  EnvGuard guard({"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"});
  // A null pointer stands for an unset variable and "" for one set to nothing. LOCALAPPDATA wins
  // over XDG_DATA_HOME, which wins over HOME, and only HOME gets "/.local/share" added. In the
  // case with "x/rel" and an empty HOME, both are passed over and there is no base at all.
  struct Case {
    const char* local;
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  } cases[] = {
      {"/l", "/x", "/h", "/l"},
      {nullptr, "/x", "/h", "/x"},
      {nullptr, nullptr, "/h", "/h/.local/share"},
      {"", "/x", "/h", "/x"},          // empty counts as unset
      {"rel", "/x", "/h", "/x"},       // relative counts as unset
      {"", "", "/h", "/h/.local/share"},
      {nullptr, "x/rel", "", std::nullopt},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (auto& c : cases) {
    auto set = [](const char* name, const char* v) { v ? ::setenv(name, v, 1) : ::unsetenv(name); };
    set("LOCALAPPDATA", c.local);
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    auto got = kshell::local_app_data_base();
    // The path is turned into a string first, so the comparison is of the exact text, and a
    // missing result can be compared with a missing expectation.
    EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.expected)
        << (c.local ? c.local : "-") << " " << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
}

// ---------------------------------------------------------------------------
// World-file hand-over

TEST(Handover, WorldFileTest) {
  // The first element is the program and is never taken, even when it is called "/opt/x.kestrel".
  // After it, the first argument that ends in .kestrel or .kestrel.json wins, with case counting.
  // Empty arguments and those starting with a dash are passed over, so "--flag", "book.kestrel"
  // gives "book.kestrel". A bare ".kestrel" counts as a file.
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
  // args.back() needs at least one element, so a new case must list the program name.
  for (auto& c : cases) EXPECT_EQ(kestrelon::pending_file_from_args(c.args), c.expected) << c.args.back();
}

TEST(Handover, RelativePathsOfASecondLaunchBecomeAbsolute) {
  EXPECT_EQ(kestrelon::absolute_against("book.kestrel", "/home/ana/books"), "/home/ana/books/book.kestrel");
  // The ".." is resolved away: "/home/ana/books" with "../b.kestrel" becomes
  // "/home/ana/b.kestrel". A path that is already absolute ignores the base, as the next case
  // shows.
  EXPECT_EQ(kestrelon::absolute_against("../b.kestrel", "/home/ana/books"), "/home/ana/b.kestrel");
  EXPECT_EQ(kestrelon::absolute_against("/abs/b.kestrel", "/home/ana"), "/abs/b.kestrel");
}

// ---------------------------------------------------------------------------
// Commands

namespace {
// Runs a command that is expected to be known. An unhandled name is recorded as a failure and
// answered with an error, so the caller never reads an empty optional. The host only points at
// plugins, which is enough because even a temporary argument lives until this call returns.
kestrelon::CommandAnswer call(const std::string& name, const json& args, kestrelon::PendingFile* pending = nullptr,
                              const json& plugins = json::object(), bool bytes = false) {
  kestrelon::CommandHost host{pending, &plugins};
  auto a = kestrelon::run_command(name, args, bytes, host);
  EXPECT_TRUE(a) << name;
  return a.value_or(kestrelon::CommandAnswer::error("not handled"));
}
}  // namespace

TEST(Commands, TakePendingFileOnce) {
  kestrelon::PendingFile pending;
  kestrelon::store_pending_file(pending, {"kestrelon", "-v", "my world.kestrel"});
  auto first = call("take_pending_file", json::object(), &pending);
  EXPECT_TRUE(first.ok);
  // The answer is JSON text, so the quotes are part of it. Taking the file empties the slot, so
  // the second call gives null, just as a slot that was never filled does.
  EXPECT_EQ(first.text, "\"my world.kestrel\"");
  EXPECT_EQ(call("take_pending_file", json::object(), &pending).text, "null");

  kestrelon::PendingFile empty;
  EXPECT_EQ(call("take_pending_file", json::object(), &empty).text, "null");
}

TEST(Commands, CanSelfUpdate) {
  json with = {{"updater", json::object()}};
  // Updating needs both the updater plugin and a known executable path without WindowsApps in it.
  // That name is matched with its case, so "windowsapps" is accepted, and it counts even as the
  // last part of the path.
  EXPECT_TRUE(kestrelon::can_self_update_for(with, fs::path("/opt/kestrelon/kestrelon")));
  EXPECT_FALSE(kestrelon::can_self_update_for(with, fs::path("/Program Files/WindowsApps/k/kestrelon")));
  EXPECT_TRUE(kestrelon::can_self_update_for(with, fs::path("/Program Files/windowsapps/k/kestrelon")));
  EXPECT_FALSE(kestrelon::can_self_update_for(with, fs::path("/WindowsApps")));
  EXPECT_FALSE(kestrelon::can_self_update_for(with, std::nullopt));
  EXPECT_FALSE(kestrelon::can_self_update_for(json::object(), fs::path("/opt/kestrelon")));
  // The real executable, with the real configuration.
  auto plugins = json::parse(kestrelon::config_text)["plugins"];
  // The expected "true" also depends on where the test program itself runs from: under a
  // WindowsApps folder the answer would be false.
  EXPECT_EQ(call("can_self_update", json::object(), nullptr, plugins).text, "true");
  EXPECT_EQ(call("can_self_update", json::object(), nullptr, json::object()).text, "false");
}

// An unknown name gives an empty optional, not an error answer, so run_command is used directly;
// the call helper would report a failure. Case, a trailing space and a hyphen in place of an
// underscore each make a name unknown.
TEST(Commands, OnlyTheFiveNamesAreHandled) {
  kestrelon::CommandHost host{};
  for (const char* name : {"Build_pdf", "BUILD_ZIP", "take_pending_file ", "export-epub", "", "plugin:fs|exists"})
    EXPECT_FALSE(kestrelon::run_command(name, json::object(), false, host)) << name;
}

TEST(Commands, ArgumentErrors) {
  // Each expected string is the whole message. In the braces, nlohmann builds an object from pairs
  // that start with a string, while {1, 256} becomes an array because its first item is a number.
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
      {"build_zip", {{"other", 1}}, false,
       "invalid args `entries` for command `build_zip`: command build_zip missing required key entries"},
      {"export_epub", {{"chapters", 5}}, false,
       "invalid args `title` for command `export_epub`: command export_epub missing required key title"},
      {"export_epub", {{"title", nullptr}, {"chapters", json::array()}}, false,
       "invalid args `title` for command `export_epub`: invalid type: null, expected a string"},
      {"export_epub", {{"title", "T"}, {"chapters", json::array()}, {"coverPng", {1, 256}}}, false,
       "invalid args `coverPng` for command `export_epub`: invalid value: integer `256`, expected u8"},
      {"export_epub", {{"title", "T"}, {"chapters", json::array()}, {"coverPng", {-1}}}, false,
       "invalid args `coverPng` for command `export_epub`: invalid value: integer `-1`, expected u8"},
      {"export_epub", {{"title", "T"}, {"chapters", json::array()}, {"coverPng", {1.5}}}, false,
       "invalid args `coverPng` for command `export_epub`: invalid type: floating point `1.5`, expected u8"},
      {"build_pdf", {{"spec", nullptr}}, false,
       "invalid args `spec` for command `build_pdf`: invalid type: null, expected struct PdfSpec"},
  };
  for (auto& c : cases) {
    auto a = call(c.command, c.args, nullptr, json::object(), c.bytes);
    EXPECT_FALSE(a.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(a.text, c.expected) << c.args.dump();
  }
}

TEST(Commands, ByteAnswersAreCompactArrays) {
  EXPECT_EQ(kestrelon::bytes_to_json({}), "[]");
  // 255 shows that bytes are written as unsigned numbers; read as signed, it would come out as -1.
  EXPECT_EQ(kestrelon::bytes_to_json({0, 7, 255, 80}), "[0,7,255,80]");
  // The extra key must not cause an error: arguments the command does not know are left alone.
  auto zip = call("build_zip", {{"entries", json::array()}, {"ignored", true}});
  ASSERT_TRUE(zip.ok) << zip.text;
  auto bytes = json::parse(zip.text);
  ASSERT_EQ(bytes.size(), 22u) << "an empty archive is its end record";
  EXPECT_EQ(zip.text.find(' '), std::string::npos);
}

TEST(Commands, DriverAnswersAsThePageReceives) {
  auto dir = fs::temp_directory_path() / "kestrelon-driver";
  fs::create_directories(dir);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the driver opens it.
  std::ofstream(dir / "none.json") << "{}";
  std::ofstream(dir / "zip.json") << R"({"entries": []})";
  auto r = run_process(std::string(KESTRELON_CMD) + " take_pending_file " + (dir / "none.json").string() +
                       " --pending /w/a.kestrel");
  // The driver's exit code tells the outcomes apart: 0 puts the answer on standard output, 1 puts
  // the error text on standard error, and 2 means that the command name is unknown. Both texts are
  // compared whole, so neither may end in a newline.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\"/w/a.kestrel\"");
  r = run_process(std::string(KESTRELON_CMD) + " build_pdf " + (dir / "none.json").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "invalid args `spec` for command `build_pdf`: command build_pdf missing required key spec");
  r = run_process(std::string(KESTRELON_CMD) + " build_zip " + (dir / "zip.json").string());
  EXPECT_EQ(r.status, 0);
  // 80 and 75 are the letters PK that open a zip record, and the 5 after them belongs to the end
  // record, the only one in an empty archive. "[80,75,5," is nine characters long.
  EXPECT_EQ(r.out.substr(0, 9), "[80,75,5,");
  r = run_process(std::string(KESTRELON_CMD) + " Build_zip " + (dir / "zip.json").string());
  EXPECT_EQ(r.status, 2);
  fs::remove_all(dir);
}
