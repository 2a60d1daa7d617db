// The bridge's dispatcher on the fake application: messages as the page
// posts them, from the window and page the backend reports, through the
// gate to a plugin, the built-in operations or the program's handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "dispatcher.hpp"
#include "fake_app.hpp"
#include "kshell/plugins.hpp"

using namespace kshell_test;

namespace {

// Sends calls through the dispatcher by its several entries: a script message, a request with a
// body, a body read in place and a ready-made call. Behind it stand a recording plugin, the
// built-in operations and a handler for the program's commands, and the fixture's grants decide
// what may pass. The answers come before the entry returns, so a test reads its Answer straight
// after the call. What the plugin and the handler recorded shows whether a refused call was
// stopped on the way or merely answered with an error.
constexpr const char* kOwnPage = "kestrelon://localhost/index.html";
// The most bytes a body of the program's command "own" may hold.
constexpr std::size_t kOwnBody = 1 << 20;

// Answers with the arguments it was given; "boom" fails with a thrown error.
class EchoPlugin : public kshell::Plugin {
 public:
  // This name is the part before the bar in "plugin:rec|echo" and the part before the colon in the
  // grant "rec:echo".
  std::string name() const override { return "rec"; }
  void handle(kshell::App&, const std::string& op, kshell::Invoke& call) override {
    // Recorded before the operation is looked at, so a call that fails is seen as well.
    seen.push_back({op, call.args, call.bytes_payload, call.window_label});
    // Thrown with the responder still unanswered: the dispatcher has to catch it and reject the
    // call with the exception's text.
    if (op == "boom") throw std::runtime_error("the plugin failed");
    call.responder->resolve(call.args);
  }
  // Zero means the operation takes no body at all, which holds here for everything but "echo".
  std::size_t body_limit(const std::string& op) const override { return op == "echo" ? kEchoBody : 0; }
  static constexpr std::size_t kEchoBody = 1 << 20;
  // Holds copies, because the call itself belongs to the dispatcher and the tests look at it
  // afterwards.
  struct Seen {
    std::string op;
    json args;
    bool bytes;
    std::string window;
  };
  std::vector<Seen> seen;
};

// Arrays in arrays, `depth` of them.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class DispatcherTest : public ::testing::Test {
 protected:
  // The handler passed here returns true for a command it has answered and false for one it does
  // not know, which the dispatcher then reports as not found. The two last arguments are the
  // commands that want their text unread, none here, and the body bound of each command that takes
  // one.
  DispatcherTest()
      : app(dir.path()),
        dispatcher(app,
                   [this](kshell::App&, kshell::Invoke& call) {
                     // Noted before the handler knows whether the command is its own, so unknown
                     // names such as "Own" are listed too.
                     commands.push_back(call.command);
                     if (call.command == "own") {
                       call.responder->resolve(json{{"bytes", call.bytes_payload}, {"args", call.args}});
                       return true;
                     }
                     if (call.command == "own_fails") throw std::runtime_error("the command failed");
                     return false;
                   },
                   {}, {{"own", kOwnBody}}) {
    auto& cap = app.mutable_context().capability;
    // The grants below hold for the window "main" alone; "other" exists in the application but may
    // call nothing granted here.
    cap.window_pattern = "main";
    // "ghost:op" and "app:nothing" are granted although nothing carries them out. They let the
    // tests tell a call refused by the gate from one that passed it and found no one to answer.
    cap.granted = {"rec:echo",       "rec:boom",   "ghost:op",       "path:join",         "event:listen",
                   "event:unlisten", "event:emit", "window:destroy", "window:inner_size", "window:get_all_windows",
                   "app:version",    "app:nothing"};
    auto plugin = std::make_unique<EchoPlugin>();
    // Taken before the move, since the pointer is empty afterwards. The application owns the
    // plugin from then on, so this one is good for as long as app lives.
    echo = plugin.get();
    app.add_plugin(std::move(plugin));
    app.add_plugin(kshell::plugins::path());
    main_window = &app.add_window("main");
    app.add_window("other");
  }

  std::shared_ptr<Answer> send(const std::string& text, const std::string& window = "main",
                               const std::string& page = kOwnPage) {
    // The answer is shared with the dispatcher and counts its calls, so an answer given twice or
    // not at all shows up in the tests.
    auto answer = std::make_shared<Answer>();
    dispatcher.on_message(text, kshell::Caller{window, page}, answer);
    return answer;
  }

  // The order matters: app is built from dir's path and dispatcher from app, and they are
  // destroyed the other way round.
  TempDir dir;
  FakeApp app;
  kshell::Dispatcher dispatcher;
  EchoPlugin* echo = nullptr;
  FakeWindow* main_window = nullptr;
  std::vector<std::string> commands;
};

TEST_F(DispatcherTest, EveryCallIsAnsweredOnceAsTheGateDecides) {
  const std::string foreign = "calls are accepted only from the program's own page";
  // A row fills either value or error, and the loop below relies on it. The rows also fix the
  // order of the checks: the page comes before the parsing, so "garbage" from a foreign page gets
  // the foreign text, and the grant comes before the search for a plugin. In the row with 510
  // arrays, the message and its args add two objects, so its text is 512 levels deep.
  struct Case {
    const char* what;
    std::string text;
    std::string window;
    std::string page;
    std::optional<std::string> value;  // JSON text of a fulfilled call
    std::optional<std::string> error;  // text of a rejected one
  } cases[] = {
      {"granted plugin operation",
       R"({"cmd":"plugin:rec|echo","args":{"a":[1,"x"]}})",
       "main",
       kOwnPage,
       R"({"a":[1,"x"]})",
       {}},
      {"no arguments at all", R"({"cmd":"plugin:rec|echo"})", "main", kOwnPage, "{}", {}},
      {"operation not granted",
       R"({"cmd":"plugin:rec|secret","args":{}})",
       "main",
       kOwnPage,
       {},
       "rec.secret not allowed on window \"main\""},
      {"window not granted",
       R"({"cmd":"plugin:rec|echo","args":{}})",
       "other",
       kOwnPage,
       {},
       "rec.echo not allowed on window \"other\""},
      {"core operation not granted",
       R"({"cmd":"plugin:window|set_title","args":{"value":"x"}})",
       "main",
       kOwnPage,
       {},
       "window.set_title not allowed on window \"main\""},
      {"unknown plugin, granted",
       R"({"cmd":"plugin:ghost|op","args":{}})",
       "main",
       kOwnPage,
       {},
       "plugin ghost not found"},
      {"unknown plugin, not granted: the gate answers first",
       R"({"cmd":"plugin:nosuch|op"})",
       "main",
       kOwnPage,
       {},
       "nosuch.op not allowed on window \"main\""},
      {"plugin name without operation",
       R"({"cmd":"plugin:rec","args":{}})",
       "main",
       kOwnPage,
       {},
       "Command plugin:rec not found"},
      {"a failing plugin", R"({"cmd":"plugin:rec|boom"})", "main", kOwnPage, {}, "the plugin failed"},
      {"the program's command",
       R"({"cmd":"own","args":{"k":true}})",
       "main",
       kOwnPage,
       R"({"bytes":false,"args":{"k":true}})",
       {}},
      {"a failing command", R"({"cmd":"own_fails"})", "main", kOwnPage, {}, "the command failed"},
      {"unknown command", R"({"cmd":"Own","args":{}})", "main", kOwnPage, {}, "Command Own not found"},
      {"not JSON", "{cmd: own}", "main", kOwnPage, {}, "malformed call"},
      {"not a text (the backend passes nothing)", "", "main", kOwnPage, {}, "malformed call"},
      {"not an object", R"(["own"])", "main", kOwnPage, {}, "malformed call"},
      {"no command", R"({"args":{}})", "main", kOwnPage, {}, "malformed call"},
      {"command not a text", R"({"cmd":7})", "main", kOwnPage, {}, "malformed call"},
      {"cut short", R"({"cmd":"own","args":{"a":)", "main", kOwnPage, {}, "malformed call"},
      {"foreign page", R"({"cmd":"own"})", "main", "https://example.com/", {}, foreign},
      {"foreign page posing as ours", R"({"cmd":"own"})", "main", "kestrelon://localhost.example.com/", {}, foreign},
      {"our scheme, other host", R"({"cmd":"plugin:rec|echo"})", "main", "kestrelon://other/index.html", {}, foreign},
      {"no page yet", R"({"cmd":"own"})", "main", "", {}, foreign},
      {"foreign page, malformed message", "garbage", "main", "https://example.com/", {}, foreign},
      {"byte payload to a plugin",
       R"({"cmd":"plugin:path|join","bytes":true})",
       "main",
       kOwnPage,
       {},
       "invalid args `paths` for command `join`: command join expected a value for key paths but the IPC call used "
       "a bytes payload"},
      {"byte payload to the program",
       R"({"cmd":"own","bytes":true,"args":{"ignored":1}})",
       "main",
       kOwnPage,
       R"({"bytes":true,"args":{}})",
       {}},
      {"lone surrogates read as U+FFFD",
       R"({"cmd":"plugin:path|join","args":{"paths":["a\ud83d","\udc00b"]}})",
       "main",
       kOwnPage,
       "\"a\xEF\xBF\xBD/\xEF\xBF\xBD"
       "b\"",
       {}},
      {"a whole pair stays",
       R"({"cmd":"plugin:rec|echo","args":{"t":"\ud83d\ude00 \\ud83d"}})",
       "main",
       kOwnPage,
       "{\"t\":\"\xF0\x9F\x98\x80 \\\\ud83d\"}",
       {}},
      {"built-in: the version", R"({"cmd":"plugin:app|version"})", "main", kOwnPage, "\"1.9.0\"", {}},
      {"built-in: granted, not available",
       R"({"cmd":"plugin:app|nothing"})",
       "main",
       kOwnPage,
       {},
       "app.nothing is not available"},
      {"built-in: the windows",
       R"({"cmd":"plugin:window|get_all_windows"})",
       "main",
       kOwnPage,
       R"(["main","other"])",
       {}},
      {"built-in: the caller's size",
       R"({"cmd":"plugin:window|inner_size"})",
       "main",
       kOwnPage,
       R"({"width":800,"height":600})",
       {}},
      {"nested as deep as the shell reads",
       R"({"cmd":"plugin:rec|echo","args":{"a":)" + nested(510) + "}}",
       "main",
       kOwnPage,
       R"({"a":)" + nested(510) + "}",
       {}},
      {"nested deeper: copying or writing it would overflow the stack",
       R"({"cmd":"plugin:rec|echo","args":{"a":)" + nested(100000) + "}}",
       "main",
       kOwnPage,
       {},
       "malformed call"},
  };
  for (const auto& c : cases) {
    auto answer = send(c.text, c.window, c.page);
    // Exactly one answer is wanted, whether the call was fulfilled, refused or ended by an
    // exception.
    EXPECT_EQ(answer->calls, 1) << c.what;
    if (c.value) {
      EXPECT_FALSE(answer->error) << c.what << ": " << answer->error.value_or("");
      if (answer->value) {
        // Both sides are parsed first, so the order of keys and the spacing make no difference.
        EXPECT_EQ(json::parse(*answer->value), json::parse(*c.value)) << c.what;
      }
    } else {
      EXPECT_FALSE(answer->value) << c.what << ": " << answer->value.value_or("");
      EXPECT_EQ(answer->error.value_or("(fulfilled)"), *c.error) << c.what;
    }
  }
}

TEST_F(DispatcherTest, OnlyGrantedCallsReachAPluginOrTheProgram) {
  send(R"({"cmd":"plugin:rec|secret"})");
  send(R"({"cmd":"plugin:rec|echo"})", "other");
  send(R"({"cmd":"plugin:rec|echo"})", "main", "https://example.com/");
  send(R"({"cmd":"own"})", "main", "https://example.com/");
  EXPECT_TRUE(echo->seen.empty());
  EXPECT_TRUE(commands.empty());

  // The same plugin does record a call that is granted, so the empty lists above come from the
  // gate and not from a recorder that never runs.
  send(R"({"cmd":"plugin:rec|echo","bytes":true})");
  ASSERT_EQ(echo->seen.size(), 1u);
  EXPECT_EQ(echo->seen[0].op, "echo");
  EXPECT_TRUE(echo->seen[0].bytes);
  EXPECT_EQ(echo->seen[0].window, "main");
}

TEST_F(DispatcherTest, AnyRoadMeetsTheSameGate) {
  // A call that did not come as a script message (a request of the page to
  // the shell's scheme, say) is checked like one.
  auto call = [&](std::string command, const std::string& window, const std::string& page) {
    // No message is parsed on this road: the call is built by hand with just a command and a
    // responder. The page and the grant must therefore be checked in dispatch itself. The
    // arguments stay at their default, which the last check below sees as "{}".
    auto answer = std::make_shared<Answer>();
    kshell::Invoke invoke;
    invoke.command = std::move(command);
    invoke.responder = answer;
    dispatcher.dispatch(kshell::Caller{window, page}, std::move(invoke));
    return answer;
  };
  EXPECT_EQ(call("plugin:rec|secret", "main", kOwnPage)->error, "rec.secret not allowed on window \"main\"");
  EXPECT_EQ(call("plugin:rec|echo", "main", "https://example.com/")->error,
            "calls are accepted only from the program's own page");
  EXPECT_EQ(call("plugin:rec|echo", "main", kOwnPage)->value, "{}");
}

TEST_F(DispatcherTest, EveryRoadAnswersARefusedCallAlike) {
  // Each call as a script message, as a request with a body and as a body
  // read in place.
  struct Case {
    const char* what;
    std::string command;
    // Empty where the command takes no body. Even "{}" has two bytes, and a request carrying it to
    // "own_fails" or "plugin:rec|boom" is refused for its body before the command can give its own
    // error.
    std::string args;  // JSON text
    std::string window;
    std::string page;
    std::string error;
  } cases[] = {
      {"operation not granted", "plugin:rec|secret", "{}", "main", kOwnPage,
       "rec.secret not allowed on window \"main\""},
      {"window not granted", "plugin:rec|echo", "{}", "other", kOwnPage, "rec.echo not allowed on window \"other\""},
      {"foreign page", "plugin:rec|echo", "{}", "main", "https://example.com/",
       "calls are accepted only from the program's own page"},
      {"no page yet", "own", "{}", "main", "", "calls are accepted only from the program's own page"},
      {"a plugin's own refusal", "plugin:rec|boom", "", "main", kOwnPage, "the plugin failed"},
      {"unknown command", "Own", "", "main", kOwnPage, "Command Own not found"},
      {"nested too deep", "plugin:rec|echo", R"({"a":)" + nested(100000) + "}", "main", kOwnPage, "malformed call"},
  };
  for (const auto& c : cases) {
    // The command is dumped as JSON so that it is quoted and escaped. A message has no bodiless
    // form here, so empty arguments are written as "{}".
    auto by_message =
        send(R"({"cmd":)" + json(c.command).dump() + R"(,"args":)" + (c.args.empty() ? "{}" : c.args) + "}", c.window,
             c.page);
    auto by_body = std::make_shared<Answer>();
    dispatcher.on_request(c.command, c.args, kshell::Caller{c.window, c.page}, by_body);
    // The payload road's body, read where it lies.
    auto in_place = std::make_shared<Answer>();
    // This entry is given a view, not a copy; the text belongs to the row and outlives the call.
    dispatcher.on_request_in_place(c.command, std::string_view(c.args), kshell::Caller{c.window, c.page}, in_place);
    EXPECT_EQ(by_message->error.value_or("(fulfilled)"), c.error) << c.what;
    EXPECT_EQ(by_body->error.value_or("(fulfilled)"), c.error) << c.what;
    EXPECT_EQ(in_place->error.value_or("(fulfilled)"), c.error) << c.what;
    EXPECT_EQ(by_body->calls, 1) << c.what;
    EXPECT_EQ(in_place->calls, 1) << c.what;
  }
  // The failing operation passes the gate and does reach the plugin, so the list is not empty; no
  // other operation may be in it.
  EXPECT_TRUE(std::all_of(echo->seen.begin(), echo->seen.end(), [](const auto& seen) { return seen.op == "boom"; }));
  // "Own" may be listed, because the handler has to be asked before the command counts as unknown.
  // The refused "own" may not.
  EXPECT_TRUE(std::find(commands.begin(), commands.end(), "own") == commands.end());
}

TEST_F(DispatcherTest, ACallTakesNoBodyLargerThanItCanNeed) {
  // A body of JSON arguments of exactly this many bytes.
  auto body_of = [](std::size_t size) {
    // The text around the x's takes 8 bytes, so a size of 1048576 needs 1048568 of them. Below 10
    // the helper makes just the sizes 0 and 2, and the size check in the loop catches any other.
    if (size < 10) return std::string(size == 2 ? "{}" : "");
    return R"({"t":")" + std::string(size - 8, 'x') + R"("})";
  };
  const std::size_t echo_most = EchoPlugin::kEchoBody;
  // The row with a layout decodes to [2,["",1048575]]: 2 bytes of text and 1048575 after it make
  // 1048577, one past the bound. The bound thus covers the whole body, text and bytes together.
  struct Case {
    const char* what;
    std::string target;
    std::size_t size;
    std::string page;
    std::optional<std::string> error;  // nothing: the call goes through
  } cases[] = {
      {"the program's command, at its bound", "own", kOwnBody, kOwnPage, std::nullopt},
      {"the program's command, past it", "own", kOwnBody + 1, kOwnPage, "own takes a body of at most 1048576 bytes"},
      {"past it, with its bytes after the text", "own?layout=%5B2%2C%5B%22%22%2C1048575%5D%5D", kOwnBody + 1, kOwnPage,
       "own takes a body of at most 1048576 bytes"},
      {"a command that takes none, without one: it runs", "own_fails", 0, kOwnPage, "the command failed"},
      {"a command that takes none, with one", "own_fails", 2, kOwnPage, "own_fails takes no body"},
      {"an unknown command takes none", "Own", 2, kOwnPage, "Own takes no body"},
      {"a plugin's operation, at its bound", "plugin:rec|echo", echo_most, kOwnPage, std::nullopt},
      {"past it", "plugin%3Arec%7Cecho", echo_most + 1, kOwnPage,
       "plugin:rec|echo takes a body of at most 1048576 bytes"},
      {"a plugin's operation that takes none", "plugin:rec|boom", 2, kOwnPage, "plugin:rec|boom takes no body"},
      {"a built-in operation takes none", "plugin:app|version", 2, kOwnPage, "plugin:app|version takes no body"},
      {"without one it answers", "plugin:app|version", 0, kOwnPage, std::nullopt},
      {"the gate answers first: not granted", "plugin:rec|secret", kOwnBody + 1, kOwnPage,
       "rec.secret not allowed on window \"main\""},
      {"no such plugin", "plugin:ghost|op", 2, kOwnPage, "plugin ghost not found"},
      {"a foreign page", "own", kOwnBody + 1, "https://example.com/",
       "calls are accepted only from the program's own page"},
  };
  for (const auto& c : cases) {
    const std::string body = body_of(c.size);
    ASSERT_EQ(body.size(), c.size) << c.what;
    const kshell::Caller caller{"main", c.page};
    // The refusal comes before the body is read, by its size alone, and the
    // same on either road.
    const bool refused_by_size = c.error && *c.error != "the command failed";
    // The function gets the size and not the body, so a road can ask it before reading anything.
    EXPECT_EQ(dispatcher.body_refusal(c.target, c.size, caller), refused_by_size ? c.error : std::nullopt) << c.what;
    // Counted anew for each row, since the records of earlier rows are not cleared.
    const std::size_t seen = echo->seen.size(), ran = commands.size();
    auto by_body = std::make_shared<Answer>();
    dispatcher.on_request(c.target, body, caller, by_body);
    auto in_place = std::make_shared<Answer>();
    dispatcher.on_request_in_place(c.target, std::string_view(body), caller, in_place);
    for (const auto& answer : {by_body, in_place}) {
      EXPECT_EQ(answer->calls, 1) << c.what;
      if (c.error) {
        EXPECT_EQ(answer->error.value_or("(fulfilled)"), *c.error) << c.what;
      } else {
        EXPECT_FALSE(answer->error) << c.what << ": " << answer->error.value_or("");
      }
    }
    // Neither road may have let the call through. Rows that run add a record for each of the two
    // roads, so they are not compared here.
    if (refused_by_size) {
      EXPECT_EQ(echo->seen.size(), seen) << c.what;
      EXPECT_EQ(commands.size(), ran) << c.what;
    }
  }
  // A road reads one byte past the bound of the call its target names, and
  // no more.
  EXPECT_EQ(dispatcher.body_limit("own"), kOwnBody);
  // The target is decoded and its query cut off before the lookup, so another spelling of a call
  // has the same bound.
  EXPECT_EQ(dispatcher.body_limit("own?layout=%5B0%5D"), kOwnBody);
  EXPECT_EQ(dispatcher.body_limit("plugin%3Arec%7Cecho"), echo_most);
  // Unknown names, a plugin without an operation and targets that cannot be decoded all give zero
  // instead of an error.
  for (const char* none :
       {"own_fails", "Own", "plugin:rec|boom", "plugin:app|version", "plugin:ghost|op", "plugin:rec", "", "%zz"})
    EXPECT_EQ(dispatcher.body_limit(none), 0u) << none;
}

TEST_F(DispatcherTest, RequestsCarryTheirTextsAndBytesAsTheyAre) {
  auto request = [&](const std::string& target, const std::string& body) {
    auto answer = std::make_shared<Answer>();
    dispatcher.on_request(target, body, kshell::Caller{"main", kOwnPage}, answer);
    EXPECT_EQ(answer->calls, 1) << target;
    return answer;
  };
  // Builds the query that tells text from bytes: first the length of the JSON text, then pairs of
  // a JSON pointer and a byte count.
  auto layout = [](const json& parts) {
    std::string text = parts.dump(), out;
    // Read as unsigned, because isalnum must not get a negative value and a negative number would
    // print more than two hex digits. An escape such as "%5B" fills the four characters of the
    // buffer together with its closing zero.
    for (unsigned char ch : text) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", ch);
      out += std::isalnum(ch) ? std::string(1, static_cast<char>(ch)) : std::string(buf);
    }
    return "?layout=" + out;
  };
  // The length is given because the first byte is zero, at which a plain C string would already
  // end.
  const std::string bin("\x00\xff\x80P\n", 5);

  // Plain JSON text, with a lone surrogate mended, and no body at all.
  request("plugin%3Arec%7Cecho", R"({"t":"a\ud83d"})");
  ASSERT_EQ(echo->seen.size(), 1u);
  EXPECT_EQ(echo->seen.back().args, json({{"t", "a\xEF\xBF\xBD"}}));
  // A request without a body reads as an empty object, just as a message without args does.
  request("plugin:rec|echo", "");
  EXPECT_EQ(echo->seen.back().args, json::object());

  // Bytes after the text, each where its pointer says, taken exactly.
  std::string text = R"({"path":"/a","data":null,"list":[1,{"b":null}],"a/b":null})";
  // The five bytes are dealt out in the order of the pairs: three to "data", two to "b" inside the
  // list, none to the last. In a JSON pointer "~1" stands for a slash, so "/a~1b" names the key
  // "a/b". Each of the fields holds null in the text, which the bytes replace.
  request("plugin:rec|echo" + layout({text.size(), {"/data", 3}, {"/list/1/b", 2}, {"/a~1b", 0}}), text + bin);
  ASSERT_EQ(echo->seen.size(), 3u);
  // A reference into the plugin's list, good only until the next call is recorded, as the list may
  // then move its elements.
  const json& args = echo->seen.back().args;
  EXPECT_EQ(args["path"], "/a");
  ASSERT_TRUE(args["data"].is_binary());
  EXPECT_EQ(args["data"].get_binary(), std::vector<std::uint8_t>({0x00, 0xff, 0x80}));
  EXPECT_EQ(args["list"][1]["b"].get_binary(), std::vector<std::uint8_t>({'P', '\n'}));
  // A count of zero still gives an empty binary value; the field does not stay null.
  EXPECT_TRUE(args["a/b"].is_binary() && args["a/b"].get_binary().empty());

  // A byte payload as a whole, as a script message's byte payload.
  request("plugin:rec|echo" + layout({0, {"", 5}}), bin);
  // A text length of 0 and an empty pointer make the whole body one byte payload, which sets the
  // flag instead of filling a field.
  EXPECT_TRUE(echo->seen.back().bytes);

  // The layout has to account for the body exactly. The text with one null field is 10 bytes and
  // two more follow, so a count of 5 asks for too many and a count of 1 leaves one over. A pointer
  // has to begin with a slash, unless it is the empty one for a payload without text.
  const std::pair<std::string, std::string> malformed[] = {
      {"", "{}"},
      {"plugin%3", "{}"},
      {"plugin%zzrec", "{}"},
      {"plugin:rec|echo", "[1]"},
      {"plugin:rec|echo", "{\"a\":"},
      {"plugin:rec|echo?other=1", "{}"},
      {"plugin:rec|echo?layout=%7B%7D", "{}"},
      {"plugin:rec|echo" + layout({3, {"/a", 2}}), "{}"},    // text length past a field
      {"plugin:rec|echo" + layout({2, {"/a", 2}}), "{}xy"},  // no such field
      {"plugin:rec|echo" + layout({9, {"/a", 2}}), R"({"a":1})"
                                                   "xyzz"},  // the field is not a null
      {"plugin:rec|echo" + layout({10, {"/a", 5}}), R"({"a":null})"
                                                    "xy"},  // bytes cut short
      {"plugin:rec|echo" + layout({10, {"/a", 1}}), R"({"a":null})"
                                                    "xy"},  // bytes left over
      {"plugin:rec|echo" + layout({10, {"a", 2}}), R"({"a":null})"
                                                   "xy"},  // not a pointer
      {"plugin:rec|echo" + layout({10, {"/a", -2}}), R"({"a":null})"
                                                     "xy"},
      {"plugin:rec|echo" + layout({10, {"", 2}}), R"({"a":null})"
                                                  "xy"},  // bytes as a whole, and a text
      {"plugin:rec|echo" + layout({0, {"", 1}, {"", 1}}), "xy"},
  };
  for (const auto& [target, body] : malformed)
    EXPECT_EQ(request(target, body)->error.value_or("(fulfilled)"), "malformed call") << target << " " << body;
  // Four calls were recorded before the malformed ones: the plain text, the empty body, the text
  // with bytes and the pure bytes. None of the malformed ones reached the plugin.
  EXPECT_EQ(echo->seen.size(), 4u);
}

TEST_F(DispatcherTest, ACommandThatReadsItsTextGetsTheBodyUnreadBehindTheSameGate) {
  struct Got {
    std::string args_text;
    json args;
  };
  std::vector<Got> got;
  // A second dispatcher on the same application, so the grants are the same. It differs in naming
  // "own" among the commands that get their text unread.
  kshell::Dispatcher texts(app,
                           [&](kshell::App&, kshell::Invoke& call) {
                             if (call.command != "own") return false;
                             // Both forms are kept, to show that the handler gets either the text
                             // or the parsed arguments and never the two together.
                             got.push_back({call.args_text, call.args});
                             call.responder->resolve(nullptr);
                             return true;
                           },
                           {"own"}, {{"own", kOwnBody}});
  auto request = [&](const std::string& target, const std::string& body, const std::string& page = kOwnPage) {
    auto answer = std::make_shared<Answer>();
    texts.on_request(target, body, kshell::Caller{"main", page}, answer);
    EXPECT_EQ(answer->calls, 1) << target;
    return answer;
  };
  // The first body breaks off after a comma and holds half a surrogate pair, yet the call
  // succeeds, because nobody has parsed it. The row with byte parts decodes to the layout [7], the
  // length of its text. Such a body has to be read by the bridge, so args is filled and the text
  // is empty.
  struct Case {
    const char* what;
    std::string target;
    std::string body;
    std::string page;
    std::optional<std::string> error;
    std::string args_text;  // what the command gets unread
    json args;              // and read
  } cases[] = {
      {"the body as it is, even one the bridge would refuse", "own", R"({"a":"\ud83d",)", kOwnPage, std::nullopt,
       R"({"a":"\ud83d",)", json::object()},
      {"the name percent-encoded", "ow%6E", R"({"a":1})", kOwnPage, std::nullopt, R"({"a":1})", json::object()},
      {"no body", "own", "", kOwnPage, std::nullopt, "", json::object()},
      {"byte parts: read by the bridge", "own?layout=%5B7%5D", R"({"a":1})", kOwnPage, std::nullopt, "",
       json{{"a", 1}}},
      {"a foreign page", "own", R"({"a":1})", "https://example.com/",
       "calls are accepted only from the program's own page", "", json()},
      {"another command", "Own", "", kOwnPage, "Command Own not found", "", json()},
      {"another command with a body", "Own", R"({"a":1})", kOwnPage, "Own takes no body", "", json()},
  };
  for (const auto& c : cases) {
    got.clear();
    auto answer = request(c.target, c.body, c.page);
    EXPECT_EQ(answer->error, c.error) << c.what;
    // For "Own" without a body the handler is asked but declines before it records anything, so
    // the list is empty there as well.
    if (c.error) {
      EXPECT_TRUE(got.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0].args_text, c.args_text) << c.what;
    EXPECT_EQ(got[0].args, c.args) << c.what;
  }
  // A script message reads its arguments as always.
  got.clear();
  auto answer = std::make_shared<Answer>();
  texts.on_message(R"({"cmd":"own","args":{"a":1}})", kshell::Caller{"main", kOwnPage}, answer);
  ASSERT_EQ(got.size(), 1u);
  // A message is parsed as a whole to find its command, so its arguments are already read and no
  // separate text is left.
  EXPECT_EQ(got[0].args_text, "");
  EXPECT_EQ(got[0].args, json({{"a", 1}}));

  // What the command reads from the text is what the bridge would have read.
  kshell::Invoke call;
  call.args_text = R"({"t":"a\ud83d"})";
  // On success the arguments take the place of the text, which is emptied. The half pair is mended
  // on the way, as the bridge does for the calls it reads itself.
  EXPECT_TRUE(call.parse_args_text());
  EXPECT_EQ(call.args, json({{"t", "a\xEF\xBF\xBD"}}));
  EXPECT_TRUE(call.args_text.empty());
  // Arguments have to be an object, so an array or a number is refused although it is valid JSON.
  for (const char* text : {"[1]", "{\"a\":", "7"}) {
    call.args_text = text;
    EXPECT_FALSE(call.parse_args_text()) << text;
  }
}

TEST_F(DispatcherTest, ListenersAreKeptPerWindowAndEventsGoOut) {
  EXPECT_FALSE(dispatcher.listens("main", "kestrelon://close-requested"));
  // The message names no window: the listener is filed under the caller's own, "main", which is
  // why "other" still has none.
  send(R"({"cmd":"plugin:event|listen","args":{"event":"kestrelon://close-requested"}})");
  EXPECT_TRUE(dispatcher.listens("main", "kestrelon://close-requested"));
  EXPECT_FALSE(dispatcher.listens("other", "kestrelon://close-requested"));
  send(R"({"cmd":"plugin:event|unlisten","args":{"event":"kestrelon://close-requested"}})");
  EXPECT_FALSE(dispatcher.listens("main", "kestrelon://close-requested"));

  send(R"({"cmd":"plugin:event|listen","args":{"event":"x"}})");
  // Drops the window's listeners without a call from the page.
  dispatcher.forget_window("main");
  EXPECT_FALSE(dispatcher.listens("main", "x"));

  send(R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":{"n":1}}})");
  // The fake application keeps the events it is asked to send out, so the name and payload can be
  // compared as the page gave them.
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].first, "e");
  EXPECT_EQ(app.events[0].second, json({{"n", 1}}));

  EXPECT_FALSE(main_window->destroyed);
  EXPECT_EQ(send(R"({"cmd":"plugin:window|destroy"})")->value, "null");
  EXPECT_TRUE(main_window->destroyed);
  // The size was granted and answered for a living window. Once the window is destroyed the call
  // still passes the gate, but gets the text of an operation that is not available.
  EXPECT_EQ(send(R"({"cmd":"plugin:window|inner_size"})")->error, "window.inner_size is not available");
}

TEST(LoneSurrogates, EscapesOfHalfCharactersAreMended) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("plain")", R"("plain")"},
      {R"("\ud83d")", R"("\uFFFD")"},
      {R"("\uD83D\uDE00")", R"("\uD83D\uDE00")"},
      {R"("\ude00\ud83d")", R"("\uFFFD\uFFFD")"},
      {R"("\ud83d\ud83d\ude00")", R"("\uFFFD\ud83d\ude00")"},
      {R"("\ud83d\u0041")", R"("\uFFFD\u0041")"},
      {R"("\ud83dx")", R"("\uFFFDx")"},
      {R"("\\ud83d")", R"("\\ud83d")"},    // an escaped backslash, then letters
      {R"("\\\ud83d")", R"("\\\uFFFD")"},  // an escaped backslash, then a half
      {R"("\"\ud83d\"")", R"("\"\uFFFD\"")"},
      {R"("\u00e9\n\ud83d")", R"("\u00e9\n\uFFFD")"},
      {R"(["\ud8)", R"(["\ud8)"},  // cut short: left for the reader to refuse
      {R"("\ud83d\ude0)", R"("\uFFFD\ude0)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kshell::mend_lone_surrogates(in), out) << in;
  // What the page's messages then read as.
  auto m = kshell::parse_message(R"({"cmd":"c","args":{"title":"Saga \ud83d","k":["\udfff"]}})");
  // The parsed message is optional, so it has to be checked before the fields below are read.
  ASSERT_TRUE(m);
  // The replacement character U+FFFD is the three bytes EF BF BD in UTF-8. Mending works on the
  // message's text before it is parsed, so a string deep in an array is covered like one at the
  // top.
  EXPECT_EQ(m->args["title"], "Saga \xEF\xBF\xBD");
  EXPECT_EQ(m->args["k"][0], "\xEF\xBF\xBD");
}

}  // namespace
