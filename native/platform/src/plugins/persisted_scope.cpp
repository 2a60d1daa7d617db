// Keeps the paths the host added to the file-system scope at run time (picked
// in a dialog, handed over at launch) for later runs. The state file lies in
// the shell's own folder, which no pattern of the page names, and the scope
// refuses it besides (a folder picked in a dialog may hold it): the page can
// neither read nor write it, so it cannot widen its own scope.
//
// An earlier version kept the file as ".persisted-scope.json" in the data
// folder, where the page could write it. That file is not read, nor deleted.
#include "kshell/plugins.hpp"
#include "json_args.hpp"
#include "fileio.hpp"

namespace kshell::plugins {

namespace {

class PersistedScopePlugin final : public Plugin {
 public:
  std::string name() const override { return "persisted-scope"; }

  void initialize(App& app) override {
    FsScope& scope = app.fs_scope();
    detail::remove_stale_temporaries(app.base_dir(BaseDir::State));
    scope.set_state_file(app.base_dir(BaseDir::State) / "persisted-scope.json");
    scope.load();
  }

  void handle(App&, const std::string& op, Invoke& call) override {
    detail::guarded(call, [&] { detail::unknown_operation("persisted-scope", op); });
  }
};

}  // namespace

std::unique_ptr<Plugin> persisted_scope() { return std::make_unique<PersistedScopePlugin>(); }

}  // namespace kshell::plugins
