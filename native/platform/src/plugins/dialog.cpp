// "dialog": message boxes and file dialogs. Every dialog is shown without a
// nested main loop: the call is answered from the dialog's response signal.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "kshell/plugins.hpp"
#include "json_args.hpp"
#include "fileio.hpp"

namespace kshell::plugins {

namespace {

using detail::PluginError;

// The application's own window, as the parent of its dialogs.
GtkWindow* main_gtk_window() {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l && !found; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL && !GTK_IS_DIALOG(w) && !gtk_window_get_transient_for(w) &&
        gtk_widget_get_visible(GTK_WIDGET(w)))
      found = w;
  }
  g_list_free(all);
  return found;
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "kestrel" becomes "*.[kK][eE][sS][tT][rR][eE][lL]": extensions match in any case.
std::string extension_pattern(const std::string& ext) {
  if (ext == "*" || ext.empty()) return "*";
  std::string out = "*.";
  for (unsigned char c : ext) {
    if (std::isalpha(c)) {
      out += '[';
      out += static_cast<char>(std::tolower(c));
      out += static_cast<char>(std::toupper(c));
      out += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') {
      out += '[';
      out += static_cast<char>(c);
      out += ']';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void add_filters(GtkFileChooser* chooser, const Invoke& call, const std::string& op) {
  const json* filters = detail::find_arg(call, op, "filters");
  if (!filters || filters->is_null()) return;
  if (!filters->is_array())
    detail::invalid_arg(op, "filters", "invalid type: " + detail::describe(*filters) + ", expected a sequence");
  for (const auto& f : *filters) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
        !f["extensions"].is_array())
      detail::invalid_arg(op, "filters", "expected filters of a name and a list of extensions");
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
    for (const auto& ext : f["extensions"]) {
      if (!ext.is_string()) {
        g_object_unref(g_object_ref_sink(filter));
        detail::invalid_arg(op, "filters", "invalid type: " + detail::describe(ext) + ", expected a string");
      }
      gtk_file_filter_add_pattern(filter, extension_pattern(ext.get<std::string>()).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// GTK draws a button activated from the keyboard as pressed, and clicks it
// only when that key is released or a quarter of a second has passed. The
// file chooser's accept button is activated by a Return typed in the name
// field, whose release goes to the field and never to the button, and once
// more when the chooser has checked the typed path: half a second after
// every Return before the dialog answers. The press is ended the way the
// key's release would end it, on the main loop's next turn (not inside the
// activation: the click may answer and destroy the dialog, under the
// chooser's feet).
gboolean end_press(gpointer data) {
  GtkWidget* button = GTK_WIDGET(data);
  if (GdkWindow* window = gtk_widget_get_window(button)) {
    GdkEvent* release = gdk_event_new(GDK_KEY_RELEASE);
    release->key.window = GDK_WINDOW(g_object_ref(window));
    release->key.send_event = TRUE;
    release->key.time = gtk_get_current_event_time();
    gtk_widget_event(button, release);
    gdk_event_free(release);
  }
  return G_SOURCE_REMOVE;
}

void end_press_soon(GtkWidget* button, gpointer) {
  g_idle_add_full(G_PRIORITY_HIGH, end_press, g_object_ref(button), g_object_unref);
}

std::vector<GtkWidget*> file_chooser_dialogs() {
  std::vector<GtkWidget*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data)) found.push_back(GTK_WIDGET(l->data));
  g_list_free(all);
  return found;
}

// The chooser a GtkFileChooserNative shows when it does not go through a
// desktop portal is a GtkFileChooserDialog it makes with itself: the one
// that was not there before it was made.
void answer_without_press_delay(const std::vector<GtkWidget*>& before) {
  for (GtkWidget* shown : file_chooser_dialogs()) {
    if (std::find(before.begin(), before.end(), shown) != before.end()) continue;
    if (GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(shown), GTK_RESPONSE_ACCEPT))
      if (GTK_IS_BUTTON(accept)) g_signal_connect(accept, "activate", G_CALLBACK(end_press_soon), nullptr);
  }
}

struct Pending {
  App* app;
  ResponderPtr responder;
  bool folders;  // a picked folder joins the scope with everything below it
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::string> picked;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      picked = name;
      g_free(name);
    }
  }
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  if (!picked) return pending->responder->resolve_json("null");
  pending->app->fs_scope().add(*picked, pending->folders);
  pending->responder->resolve_json(json(detail::sanitize_utf8(*picked)).dump());
}

// A button's text from the page as GTK takes it: its underscores kept as
// they are, its first letter the key that presses it with Alt.
std::string button_label(const std::string& text) {
  std::string out = "_";
  for (char c : text) out += c == '_' ? std::string("__") : std::string(1, c);
  return out;
}

void show_file_dialog(App& app, Invoke& call, const std::string& op) {
  const bool saving = op == "save";
  const bool folders = !saving && detail::optional_bool(call, op, "directory", false);
  auto title = detail::optional_string(call, op, "title");
  auto default_path = detail::optional_string(call, op, "defaultPath");
  // The buttons in the page's language, when it gives them.
  auto accept = detail::optional_string(call, op, "acceptLabel");
  auto cancel = detail::optional_string(call, op, "cancelLabel");
  std::string accept_label = accept && !accept->empty() ? button_label(*accept) : saving ? "_Save" : "_Open";
  std::string cancel_label = cancel && !cancel->empty() ? button_label(*cancel) : "_Cancel";

  GtkFileChooserAction action = saving    ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWindow* parent = main_gtk_window();
  const std::vector<GtkWidget*> before = file_chooser_dialogs();
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title ? title->c_str() : nullptr, parent, action,
                                                             accept_label.c_str(), cancel_label.c_str());
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  try {
    add_filters(chooser, call, op);
  } catch (...) {
    g_object_unref(dialog);
    throw;
  }
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (default_path && !default_path->empty()) {
    std::filesystem::path p(*default_path);
    if (is_folder(*default_path)) {
      gtk_file_chooser_set_current_folder(chooser, default_path->c_str());
    } else {
      if (p.has_parent_path() && is_folder(p.parent_path().string()))
        gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      if (saving)
        gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
      else if (p.is_absolute())
        gtk_file_chooser_set_filename(chooser, p.c_str());
    }
  }
  if (parent) gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new Pending{&app, call.responder, folders};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  answer_without_press_delay(before);
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  std::unique_ptr<ResponderPtr> responder(static_cast<ResponderPtr*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*responder)->resolve_json("null");
}

void show_message(App& app, Invoke& call, const std::string& op) {
  std::string message = detail::required_string(call, op, "message");
  auto title = detail::optional_string(call, op, "title");
  std::string kind = detail::optional_string(call, op, "kind").value_or("info");
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                                          : GTK_MESSAGE_INFO;

  GtkWindow* parent = main_gtk_window();
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title ? title->c_str() : app.context().product_name.c_str());
  // Modal to the window (it takes the window's input until dismissed), but
  // shown without running a loop of its own.
  if (parent) gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new ResponderPtr(call.responder));
  gtk_widget_show(dialog);
}

class DialogPlugin final : public Plugin {
 public:
  std::string name() const override { return "dialog"; }

  void handle(App& app, const std::string& op, Invoke& call) override {
    detail::guarded(call, [&] {
      if (op == "message")
        show_message(app, call, op);
      else if (op == "open" || op == "save")
        show_file_dialog(app, call, op);
      else
        detail::unknown_operation("dialog", op);
    });
  }
};

}  // namespace

std::unique_ptr<Plugin> dialog() { return std::make_unique<DialogPlugin>(); }

}  // namespace kshell::plugins
