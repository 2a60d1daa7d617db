// Every call of the page's native adapter, as web/src/host/nativeOperations.json
// names it, goes through the program's own gate to code that knows it: each
// plugin operation is granted to the main window by permissions.json and a
// plugin (or the shell's built-in operations) handles it, each host command
// is the host's, and each event can be listened for.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "dispatcher.hpp"
#include "fake_app.hpp"
#include "host/app_context.hpp"
#include "host/commands.hpp"
#include "host/handover.hpp"
#include "host/run.hpp"
#include "kshell/plugins.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kOwnPage = "kestrelon://localhost/index.html";

json page_operations() {
  return json::parse(host_test::slurp(fs::path(KESTRELON_WEB_DIR) / "src" / "host" / "nativeOperations.json"));
}

// The program on the fake application: the built-in configuration and
// permissions, the plugins it starts with, the shell's path service, the
// updater's plugins from the setup step, and the host's commands behind the
// gate.
class PageOperationsTest : public ::testing::Test {
 protected:
  PageOperationsTest()
      : app(dir.path()),
        dispatcher(app, kestrelon::dispatch_command, kestrelon::text_argument_commands(), kestrelon::command_bodies()) {
    app.mutable_context() = kestrelon::build_app_context(nullptr);
    app.manage(std::make_shared<kestrelon::PendingFile>());
    for (auto& plugin : kestrelon::startup_plugins()) app.add_plugin(std::move(plugin));
    app.add_plugin(kshell::plugins::path());
    auto failed = kestrelon::setup_app(app);
    EXPECT_FALSE(failed) << failed.value_or("");
    // No update server is asked: without its settings the updater answers at once.
    app.mutable_context().plugins = json::object();
    app.add_window("main");
  }

  // One message as the bridge posts it from the main window.
  std::shared_ptr<kshell_test::Answer> send(const json& message) {
    auto answer = std::make_shared<kshell_test::Answer>();
    dispatcher.on_message(message.dump(), kshell::Caller{"main", kOwnPage}, answer);
    return answer;
  }

  kshell_test::TempDir dir;
  kshell_test::FakeApp app;
  kshell::Dispatcher dispatcher;
};

// The answers that mean nobody knows the call: refused by the gate, no such
// plugin, an operation the plugin or the shell does not have, no such command.
std::set<std::string> unknown_answers(const std::string& command) {
  std::set<std::string> unknown = {"Command " + command + " not found"};
  auto bar = command.find('|');
  if (command.rfind("plugin:", 0) == 0 && bar != std::string::npos) {
    std::string plugin = command.substr(7, bar - 7), op = command.substr(bar + 1);
    unknown.insert(plugin + "." + op + " not allowed on window \"main\"");
    unknown.insert("plugin " + plugin + " not found");
    unknown.insert("not available: " + command);
    unknown.insert(plugin + "." + op + " is not available");
  }
  return unknown;
}

}  // namespace

// Each call carries a byte payload in place of its arguments, so that an
// operation that reads arguments stops at the first: no dialog opens, no
// file is touched, and the answer still shows the operation was known.
TEST_F(PageOperationsTest, EveryPluginOperationIsGrantedAndHandled) {
  const auto operations = page_operations().at("plugins");
  ASSERT_FALSE(operations.empty());
  const auto& granted = app.context().capability.granted;
  for (const auto& [name, value] : operations.items()) {
    const std::string command = value.get<std::string>();
    auto bar = command.find('|');
    ASSERT_TRUE(command.rfind("plugin:", 0) == 0 && bar != std::string::npos) << name << ": " << command;
    EXPECT_TRUE(granted.count(command.substr(7, bar - 7) + ":" + command.substr(bar + 1))) << name << ": " << command;
    auto answer = send({{"cmd", command}, {"bytes", true}});
    ASSERT_EQ(answer->calls, 1) << name << ": " << command;
    if (answer->error) {
      EXPECT_FALSE(unknown_answers(command).count(*answer->error)) << name << ": " << *answer->error;
    }
  }
}

TEST_F(PageOperationsTest, EveryCommandIsTheHosts) {
  const auto commands = page_operations().at("commands");
  ASSERT_FALSE(commands.empty());
  for (const auto& value : commands) {
    const std::string command = value.get<std::string>();
    auto answer = send({{"cmd", command}, {"bytes", true}});
    ASSERT_EQ(answer->calls, 1) << command;
    if (answer->error) {
      EXPECT_FALSE(unknown_answers(command).count(*answer->error)) << command << ": " << *answer->error;
    }
  }
}

// The calls the page sends by the roads that carry a body take one, at
// least as large as a long path; every other call refuses one unread.
TEST_F(PageOperationsTest, OnlyTheCallsOfTheBodyRoadTakeABody) {
  const auto operations = page_operations();
  const auto& plugins = operations.at("plugins");
  std::set<std::string> body_road;
  for (const auto& name : operations.at("bodyRoad"))
    body_road.insert(plugins.contains(name) ? plugins.at(name).get<std::string>() : name.get<std::string>());
  std::vector<std::string> calls;
  for (const auto& [name, value] : plugins.items()) calls.push_back(value.get<std::string>());
  for (const auto& value : operations.at("commands")) calls.push_back(value.get<std::string>());
  const kshell::Caller caller{"main", kOwnPage};
  for (const auto& command : calls) {
    const std::size_t limit = dispatcher.body_limit(command);
    if (body_road.count(command)) {
      EXPECT_GE(limit, 64u * 1024) << command;
      EXPECT_EQ(dispatcher.body_refusal(command, limit, caller), std::nullopt) << command;
      EXPECT_EQ(dispatcher.body_refusal(command, limit + 1, caller),
                command + " takes a body of at most " + std::to_string(limit) + " bytes");
    } else {
      EXPECT_EQ(limit, 0u) << command;
      EXPECT_EQ(dispatcher.body_refusal(command, 2, caller), command + " takes no body");
    }
  }
  EXPECT_EQ(body_road.size(), operations.at("bodyRoad").size());
}

// The bridge listens and stops listening through the gate, once per event.
TEST_F(PageOperationsTest, EveryEventCanBeListenedFor) {
  const auto events = page_operations().at("events");
  ASSERT_FALSE(events.empty());
  for (const auto& [name, value] : events.items()) {
    const std::string event = value.get<std::string>();
    auto listened = send({{"cmd", "plugin:event|listen"}, {"args", {{"event", event}}}});
    EXPECT_EQ(listened->value, "null") << name << ": " << listened->error.value_or("");
    EXPECT_TRUE(dispatcher.listens("main", event)) << name;
    auto unlistened = send({{"cmd", "plugin:event|unlisten"}, {"args", {{"event", event}}}});
    EXPECT_EQ(unlistened->value, "null") << name << ": " << unlistened->error.value_or("");
    EXPECT_FALSE(dispatcher.listens("main", event)) << name;
  }
}
