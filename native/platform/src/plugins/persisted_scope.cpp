// Keeps the paths added to the file-system scope at run time (picked in a
// dialog, handed over on the command line) for later runs.
#include "kshell/plugins.hpp"
#include "plugins/common.hpp"

namespace kshell::plugins {

namespace {

class PersistedScopePlugin final : public Plugin {
 public:
  std::string name() const override { return "persisted-scope"; }

  void initialize(App& app) override {
    FsScope& scope = app.fs_scope();
    scope.set_state_file(app.base_dir(BaseDir::Data) / ".persisted-scope.json");
    scope.load();
  }

  void handle(App&, const std::string& op, Invoke& call) override {
    detail::guarded(call, [&] { detail::unknown_operation("persisted-scope", op); });
  }
};

}  // namespace

std::unique_ptr<Plugin> persisted_scope() { return std::make_unique<PersistedScopePlugin>(); }

}  // namespace kshell::plugins
