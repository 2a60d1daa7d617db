/*
 * Puts the application together and hands it to the shell. run takes the profile guard, registers
 * plugins, state and handlers on the builder, builds the configuration on a separate thread and
 * then enters the shell's loop. Once the shell calls setup_app, the pending world file moves from
 * the arguments into the shared PendingFile, where the invoke handler's commands find it.
 */
#include "host/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "kshell/plugins.hpp"
#include "host/app_context.hpp"
#include "host/asset_table.hpp"
#include "host/commands.hpp"
#include "host/handover.hpp"
#include "host/profile_guard.hpp"

namespace kestrelon {

namespace {

constexpr size_t kConfigStack = 8 * 1024 * 1024;

struct ConfigJob {
  std::shared_ptr<const kshell::AssetProvider> assets;
  std::optional<kshell::Context> context;
  std::string failure;
};

// An exception leaving a thread's start function would terminate the process without the message,
// so each one is turned into text in the job; an empty context then tells the caller that building
// failed.
void* config_thread(void* arg) {
  auto* job = static_cast<ConfigJob*>(arg);
  try {
    job->context = build_app_context(job->assets);
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

kshell::Context build_context_on_thread() {
  ConfigJob job;
  job.assets = std::make_shared<EmbeddedAssets>(asset_table_data());

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread;
  // The job lives on this function's stack, which is sound because the join below comes before any
  // use of its results or any return.
  int rc = pthread_create(&thread, &attr, config_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) kshell::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);

  if (!job.context) {
    std::fprintf(stderr, "the generated application context panicked during creation: %s\n", job.failure.c_str());
    std::fflush(stderr);
    // _Exit runs no destructors or exit handlers and need not flush streams, hence the explicit
    // flush before it.
    std::_Exit(101);
  }
  return std::move(*job.context);
}

std::vector<std::unique_ptr<kshell::Plugin>> startup_plugins() {
  std::vector<std::unique_ptr<kshell::Plugin>> plugins;
  plugins.push_back(kshell::plugins::single_instance(on_second_instance));
  plugins.push_back(kshell::plugins::opener());
  plugins.push_back(kshell::plugins::dialog());
  plugins.push_back(kshell::plugins::fs());
  plugins.push_back(kshell::plugins::persisted_scope());
  plugins.push_back(kshell::plugins::store());
  return plugins;
}

// A returned text is the reason setup failed; nothing means success.
std::optional<std::string> setup_app(kshell::App& app) {
  if (app.context().plugins.is_object() && app.context().plugins.contains("updater")) {
    try {
      app.add_plugin(kshell::plugins::updater());
      app.add_plugin(kshell::plugins::process());
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  }
  auto& pending = app.state<PendingFile>();
  // This call locks and releases the mutex itself. The block below must lock only afterwards,
  // since a std::mutex cannot be locked twice by one thread.
  store_pending_file(pending, app.args());
  {
    // The page opens the file through the file-system plugin, which takes
    // absolute paths within its scope: a relative name from a terminal is
    // made absolute against our working folder, and the file joins the scope.
    std::lock_guard lock(pending.mutex);
    if (pending.path) {
      std::error_code ec;
      auto cwd = std::filesystem::current_path(ec);
      // If the working folder cannot be read, the path stays as given, and a relative one is then
      // kept out of the scope.
      if (!ec) pending.path = absolute_against(*pending.path, cwd.string());
      if (std::filesystem::path(*pending.path).is_absolute()) app.fs_scope().add(*pending.path);
    }
  }
  return std::nullopt;
}

void run(int argc, char** argv) {
  // The profile guard comes before anything else of the application exists.
  const std::string& identifier = app_identifier();
  const ProfileGuard guard = guard_webview_profile(identifier);

  kshell::Builder builder;
  for (auto& plugin : startup_plugins()) builder.plugin(std::move(plugin));
  builder.manage(std::make_shared<PendingFile>());
  builder.setup(setup_app);
  builder.invoke_handler(dispatch_command);
  builder.text_arguments(text_argument_commands());
  builder.bodies(command_bodies());

  kshell::Context context = build_context_on_thread();

  builder.run(
      std::move(context),
      [guard, identifier](kshell::App&, kshell::RunEvent event) {
        // The lambda's copy of the guard tells whether the marker is ours: without the lock it may
        // belong to another running process, whose crash detection would be lost by removing it.
        if (event == kshell::RunEvent::Exit && guard.holds_lock) clear_running_marker(identifier);
      },
      argc, argv);
}

}  // namespace kestrelon
