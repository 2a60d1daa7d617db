// "opener": addresses and folders with the desktop's default handler, through
// GIO (the handler is started directly, never through a shell). Addresses obey
// the URL scope, items to show the file-system scope.
#include <gio/gio.h>
#include <sys/stat.h>

#include "kshell/plugins.hpp"
#include "json_args.hpp"
#include "fileio.hpp"

namespace kshell::plugins {

namespace {

using detail::PluginError;

void launch_default(const std::string& uri, ResponderPtr responder) {
  auto* held = new ResponderPtr(std::move(responder));
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ResponderPtr> r(static_cast<ResponderPtr*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          (*r)->resolve_json("null");
        } else {
          (*r)->reject(detail::sanitize_utf8(error ? error->message : "failed to open"));
          g_clear_error(&error);
        }
      },
      held);
}

class OpenerPlugin final : public Plugin {
 public:
  std::string name() const override { return "opener"; }

  void handle(App& app, const std::string& op, Invoke& call) override {
    detail::guarded(call, [&] {
      if (op == "open_url") {
        std::string url = detail::required_string(call, op, "url");
        if (!app.url_scope().allows(url) || !g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr))
          throw PluginError("Not allowed to open url " + url);
        launch_default(url, call.responder);
      } else if (op == "reveal_item_in_dir") {
        std::string given = detail::required_string(call, op, "path");
        // The scope comes first: a refused path answers the same whether or
        // not it exists, so the page cannot probe the disk with it.
        auto path = app.fs_scope().permit(given);
        if (!path) throw PluginError(FsScope::forbidden(given));
        struct stat st {};
        if (::stat(path->c_str(), &st) != 0) throw PluginError("path does not exist: " + given);
        // The folder that holds the item, shown by the default file manager.
        std::string folder = std::filesystem::path(*path).parent_path().string();
        GFile* file = g_file_new_for_path(folder.empty() ? "/" : folder.c_str());
        char* uri = g_file_get_uri(file);
        std::string text = uri;
        g_free(uri);
        g_object_unref(file);
        launch_default(text, call.responder);
      } else {
        detail::unknown_operation("opener", op);
      }
    });
  }
};

}  // namespace

std::unique_ptr<Plugin> opener() { return std::make_unique<OpenerPlugin>(); }

}  // namespace kshell::plugins
