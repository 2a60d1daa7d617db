// "process": restarting the program (after an update).
#include "kshell/plugins.hpp"
#include "json_args.hpp"

namespace kshell::plugins {

namespace {

class ProcessPlugin final : public Plugin {
 public:
  std::string name() const override { return "process"; }

  void handle(App& app, const std::string& op, Invoke& call) override {
    detail::guarded(call, [&] {
      if (op != "restart") detail::unknown_operation("process", op);
      // The exit event runs first; the shell starts the program again afterwards.
      detail::answer(call, nullptr);
      app.restart();
    });
  }
};

}  // namespace

std::unique_ptr<Plugin> process() { return std::make_unique<ProcessPlugin>(); }

}  // namespace kshell::plugins
