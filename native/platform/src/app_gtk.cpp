// The shell on GTK 3 and WebKitGTK 4.1: the event loop, the window and its
// web view, the page's scheme, and the bridge's transport (script messages
// in, replies and events out). Only what needs a widget is here: reading,
// checking and routing the calls is the dispatcher's, and what the answers,
// folders and word lists hold is made in the core (kshell_core); the ways
// around WebKitGTK's faults are in webkit_workarounds_gtk.*.
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "base_dir.hpp"
#include "bridge_script.hpp"
#include "context_menu.hpp"
#include "dispatcher.hpp"
#include "kshell/kshell.hpp"
#include "payload_road.hpp"
#include "fileio.hpp"
#include "sealed_file.hpp"
#include "spelling_words.hpp"
#include "webkit_workarounds_gtk.hpp"
#include "kshell/plugins.hpp"
#include "page_answer.hpp"

namespace fs = std::filesystem;

namespace kshell {

namespace {
gboolean without_spelling_lists(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  detail::drop_spelling_list_items(menu);
  return FALSE;
}

constexpr const char* kHandlerName = "kestrelon";
constexpr const char* kCloseEvent = "kestrelon://close-requested";

std::string page_url(const std::string& path) { return std::string(kPageOrigin) + "/" + path; }

bool is_own_uri(const char* uri) { return uri && is_own_page(uri); }

class AppImpl;

// One answer through WebKit's script-message reply. The page's side reads
// "1" + JSON for a fulfilled call and "0" + text for a rejected one.
class ReplyResponder : public Responder {
 public:
  ReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ReplyResponder() override {
    if (reply_) send("0the call was dropped by the host");
    g_object_unref(context_);
  }
  void resolve_json(std::string json_text) override { send("1" + json_text); }
  void reject(std::string text) override { send("0" + text); }

 private:
  void send(const std::string& s) {
    if (!reply_) return;
    // The value copies the text: the bytes are ours to release.
    GBytes* bytes = g_bytes_new_static(s.data(), s.size());
    JSCValue* v = jsc_value_new_string_from_bytes(context_, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// A body of bytes for WebKit that owns the container it was made from.
template <class Container>
GBytes* bytes_taking(Container&& data) {
  auto* held = new std::decay_t<Container>(std::forward<Container>(data));
  return g_bytes_new_with_free_func(
      held->data(), held->size(), [](gpointer p) { delete static_cast<std::decay_t<Container>*>(p); }, held);
}

// Finishes a request of the page's scheme with this status, type and body.
void finish_request(WebKitURISchemeRequest* request, int status, const char* reason, const char* type, GBytes* body,
                    const std::string& policy = {}) {
  // Read in blocks that fit the socket to the web process.
  GInputStream* stream = workaround::answer_stream_new(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Also as a header field, which is what fetch() shows the page.
  soup_message_headers_append(headers, "Content-Type", type);
  if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPageOrigin);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// One answer of a call that came as a request to the page's scheme: the
// value as the body with status 200 (JSON, text or bytes, told apart by
// the content type), a rejection as its text with status 400.
class RequestResponder : public Responder {
 public:
  explicit RequestResponder(WebKitURISchemeRequest* request)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~RequestResponder() override {
    if (request_) reject("the call was dropped by the host");
  }
  void resolve_json(std::string json_text) override {
    send(200, "application/json", bytes_taking(std::move(json_text)));
  }
  void resolve_text(std::string text) override {
    send(200, "text/plain; charset=utf-8", bytes_taking(std::move(text)));
  }
  void resolve_bytes(std::vector<std::uint8_t> bytes) override {
    send(200, "application/octet-stream", bytes_taking(std::move(bytes)));
  }
  void reject(std::string text) override { send(400, "text/plain; charset=utf-8", bytes_taking(std::move(text))); }

 private:
  void send(int status, const char* type, GBytes* body) {
    if (!request_) {
      g_bytes_unref(body);
      return;
    }
    finish_request(request_, status, status == 200 ? "OK" : "Rejected", type, body);
    g_object_unref(request_);
    request_ = nullptr;
  }
  WebKitURISchemeRequest* request_;
};

// One answer of a call that came by the payload road: the reply to its user
// message, with the answer in a sealed memory file and its kind as the
// parameter.
class PayloadResponder : public Responder {
 public:
  explicit PayloadResponder(WebKitUserMessage* message) : message_(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}
  ~PayloadResponder() override {
    if (message_) reject("the call was dropped by the host");
  }
  void resolve_json(std::string json_text) override { send(kAnswerJson, json_text); }
  void resolve_text(std::string text) override { send(kAnswerText, text); }
  void resolve_bytes(std::vector<std::uint8_t> bytes) override {
    send(kAnswerBytes, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  }
  void reject(std::string text) override { send(kAnswerRefused, text); }
  // A file's content goes from the file to the answer's memory file in the
  // kernel; a text only when it needs no mending, else as a read text.
  int resolve_file(int fd, bool text) override {
    if (!message_) return 0;
    int copy = sealed_copy(kPayloadAnswer, fd);
    if (copy >= 0 && text) {
      SealedMapping content(copy);
      if (!content.mapped() || detail::drop_bom(content.view()).size() != content.view().size() ||
          !detail::is_well_formed_utf8(content.view())) {
        ::close(copy);
        copy = -1;
      }
    }
    if (copy < 0) return Responder::resolve_file(fd, text);
    send_file(text ? kAnswerText : kAnswerBytes, copy);
    return 0;
  }

 private:
  void send(const char* kind, std::string_view answer) {
    if (message_) send_file(kind, sealed_file(kPayloadAnswer, answer));
  }
  // The reply with this memory file (taken). With no file for it (out of
  // memory or descriptors), the reply goes without one and the page's call
  // fails.
  void send_file(const char* kind, int fd) {
    if (!message_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    GUnixFDList* fds = fd >= 0 ? g_unix_fd_list_new_from_array(&fd, 1) : g_unix_fd_list_new();
    webkit_user_message_send_reply(
        message_, webkit_user_message_new_with_fd_list(kPayloadAnswer, g_variant_new("(s)", kind), fds));
    g_object_unref(fds);
    g_object_unref(message_);
    message_ = nullptr;
  }
  WebKitUserMessage* message_;
};

class WindowImpl : public Window {
 public:
  WindowImpl(AppImpl& app, const WindowConfig& cfg, WebKitWebContext* web_context);
  ~WindowImpl() override = default;

  std::string label() const override { return cfg_.label; }
  void set_focus() override {
    if (!window_) return;
    // A minimised window stays minimised: only a visible one is brought forward.
    if (is_minimized()) return;
    gtk_window_present(GTK_WINDOW(window_));
  }
  bool is_minimized() const override {
    if (!window_) return false;
    GdkWindow* gw = gtk_widget_get_window(window_);
    return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED);
  }
  bool is_maximized() const override { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); }
  bool is_visible() const override { return window_ && gtk_widget_get_visible(window_); }
  bool is_focused() const override { return window_ && gtk_window_is_active(GTK_WINDOW(window_)); }
  std::string title() const override {
    const char* t = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
    return t ? t : "";
  }
  int scale_factor() const override { return window_ ? gtk_widget_get_scale_factor(window_) : 1; }
  std::optional<std::pair<int, int>> inner_size() const override {
    if (!window_) return std::nullopt;
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    return std::make_pair(w, h);
  }
  void destroy() override {
    if (window_) gtk_widget_destroy(window_);
  }
  void hold_close(bool hold) override { hold_close_ = hold; }

  void evaluate(const std::string& script) {
    if (view_)
      webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  WebKitWebView* view() const { return view_; }
  // The address the web view shows, as the dispatcher checks it.
  std::string page_uri() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
  }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_page_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll*, gpointer);
  static gboolean on_key(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_unhandled_key(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);

  AppImpl& app_;
  WindowConfig cfg_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool hold_close_ = false;
  // False from the end of the web process until a page is loaded again: with
  // no page to ask, a close request is carried out.
  bool page_alive_ = true;
  int reloads_left_ = 3;  // a page that keeps ending is not loaded again for ever
};

class AppImpl : public App {
 public:
  AppImpl(Context ctx, std::vector<std::unique_ptr<Plugin>> plugins,
          std::map<std::type_index, std::shared_ptr<void>> states, SetupFn setup, InvokeHandler handler,
          std::set<std::string> text_commands, std::map<std::string, std::size_t> bodies, RunEventFn on_event,
          std::vector<std::string> args)
      : ctx_(std::move(ctx)),
        plugins_(std::move(plugins)),
        setup_(std::move(setup)),
        dispatcher_(*this, std::move(handler), std::move(text_commands), std::move(bodies)),
        on_event_(std::move(on_event)),
        args_(std::move(args)) {
    states_ = std::move(states);
    auto expand = [this](std::vector<std::string> patterns) {
      return detail::expand_base_dirs(std::move(patterns), [this](BaseDir dir) { return base_dir(dir); });
    };
    std::error_code ec;
    exe_path_ = fs::read_symlink("/proc/self/exe", ec).string();
    fs_scope_ = std::make_unique<FsScope>(expand(ctx_.capability.fs_allow), expand(ctx_.capability.fs_deny));
    url_scope_ = UrlScope(ctx_.capability.url_allow);
  }

  // App
  const Context& context() const override { return ctx_; }
  Window* window(const std::string& label) override {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> labels;
    for (auto& [label, _] : windows_) labels.push_back(label);
    return labels;
  }
  void emit(const std::string& event, const json& payload) override {
    const std::string script = event_script(event, payload);
    for (auto& [label, w] : windows_) w->evaluate(script);
  }
  void post(std::function<void()> fn) override {
    auto* heap = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }
  fs::path base_dir(BaseDir dir) const override {
    const detail::UserFolders folders{g_get_user_config_dir(), g_get_user_data_dir(), g_get_user_cache_dir(),
                                      g_get_user_state_dir(), local_app_data_base()};
    return detail::base_dir(dir, ctx_.identifier, folders);
  }
  FsScope& fs_scope() override { return *fs_scope_; }
  const UrlScope& url_scope() const override { return url_scope_; }
  void add_plugin(std::unique_ptr<Plugin> plugin) override {
    Plugin* raw = plugin.get();
    plugins_.push_back(std::move(plugin));
    raw->initialize(*this);
  }
  Plugin* plugin(const std::string& name) override {
    for (auto& p : plugins_)
      if (p->name() == name) return p.get();
    return nullptr;
  }
  void exit(int code) override {
    exit_code_ = code;
    if (!quitting_) {
      quitting_ = true;
      gtk_main_quit();
    }
  }
  void restart() override {
    restart_ = true;
    exit(0);
  }
  const std::vector<std::string>& args() const override { return args_; }
  std::vector<std::string> set_spell_checking(const std::vector<std::string>& languages) override {
    spell_languages_ = languages;
    return apply_spell_checking();
  }
  void set_spell_words(const std::vector<std::string>& words) override {
    spell_words_ = detail::spelling_word_list(words);
    write_spell_words();
  }

  // Shell side.
  [[noreturn]] void run(int argc, char** argv);
  // Ends the run at once, its exit event told, and starts the program
  // again in this process.
  [[noreturn]] void start_again();
  // Starts the program again in this process, with its arguments.
  [[noreturn]] void exec_again();
  void window_closed(const std::string& label) {
    windows_.erase(label);
    dispatcher_.forget_window(label);
    if (windows_.empty()) exit(0);
  }
  void handle_message(WindowImpl& window, JSCValue* message, WebKitScriptMessageReply* reply);
  void handle_request(WebKitURISchemeRequest* request, std::string_view target);
  void handle_payload(WindowImpl& window, WebKitUserMessage* message);
  bool listens(const std::string& label, const std::string& event) const { return dispatcher_.listens(label, event); }
  // The window's page has ended: nothing of it listens any more.
  void page_ended(const std::string& label) { dispatcher_.forget_window(label); }
  bool open_external(const std::string& url);
  WebKitWebContext* web_context() const { return web_context_; }
  // Started by a WebDriver (WebKitWebDriver passes --automation): the window's
  // web view is handed to the automation session.
  bool automation() const {
    for (size_t i = 1; i < args_.size(); ++i)
      if (args_[i] == "--automation") return true;
    return false;
  }

 private:
  void ready();

  Context ctx_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupFn setup_;
  Dispatcher dispatcher_;
  RunEventFn on_event_;
  std::vector<std::string> args_;
  // The dictionaries asked for; applied to the web context once it exists.
  std::vector<std::string> spell_languages_;
  // The words the checker takes as written, one a line.
  std::string spell_words_;

  // The folder enchant, WebKit's spell checker, keeps its personal word
  // lists in: ours, so that the words of the open world stay out of the
  // author's own lists (and theirs out of this program).
  fs::path spelling_dir() const { return base_dir(BaseDir::Cache) / "spelling"; }

  void write_spell_words() const { detail::write_spelling_words(spelling_dir(), spell_languages_, spell_words_); }

  std::vector<std::string> apply_spell_checking() {
    if (!web_context_) return {};
    if (spell_languages_.empty()) {
      webkit_web_context_set_spell_checking_enabled(web_context_, FALSE);
      return {};
    }
    write_spell_words();
    std::vector<const gchar*> names;
    for (auto& l : spell_languages_) names.push_back(l.c_str());
    names.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(web_context_, names.data());
    webkit_web_context_set_spell_checking_enabled(web_context_, TRUE);
    // WebKit keeps only the languages whose dictionaries it could load.
    std::vector<std::string> loaded;
    if (const gchar* const* in_use = webkit_web_context_get_spell_checking_languages(web_context_))
      for (; *in_use; ++in_use) loaded.emplace_back(*in_use);
    return loaded;
  }
  std::unique_ptr<FsScope> fs_scope_;
  UrlScope url_scope_;
  std::map<std::string, std::unique_ptr<WindowImpl>> windows_;
  WebKitWebContext* web_context_ = nullptr;
  int exit_code_ = 0;
  bool quitting_ = false;
  bool restart_ = false;
  std::string exe_path_;
};

// ---------------------------------------------------------------------------
// The page's scheme: files from the asset table, the HTML under the policy.

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<AppImpl*>(data);
  const auto& ctx = app->context();
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
  if (path.empty() || path == "/") path = "/index.html";
  // Requests are only served to the program's own page.
  const char* host = nullptr;
  if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr)) {
    host = g_uri_get_host(uri);
    bool ok = host && std::strcmp(host, "localhost") == 0;
    g_uri_unref(uri);
    if (!ok) path = "";
  }
  // Calls of the page that carry their payload as the body.
  const std::string calls = std::string(kPageOrigin) + kCallPath;
  std::string_view address = webkit_uri_scheme_request_get_uri(request);
  if (!path.empty() && address.substr(0, calls.size()) == calls) {
    app->handle_request(request, address.substr(calls.size()));
    return;
  }

  auto answer = detail::page_answer(ctx.assets.get(), ctx.csp, path);
  finish_request(request, answer.status, answer.status == 200 ? "OK" : "Not Found", answer.type.c_str(),
                 bytes_taking(std::move(answer.body)), answer.policy);
}

// ---------------------------------------------------------------------------
// Window

WindowImpl::WindowImpl(AppImpl& app, const WindowConfig& cfg, WebKitWebContext* web_context) : app_(app), cfg_(cfg) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), cfg.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), cfg.width, cfg.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), cfg.resizable);
  if (cfg.min_width > 0 || cfg.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = cfg.min_width;
    hints.min_height = cfg.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // The window's icon at every size, so that the desktop scales none of them.
  const auto& ctx = app.context();
  GList* icons = nullptr;
  auto add_icon = [&icons](const std::vector<std::uint8_t>& rgba, int size) {
    if (size <= 0 || rgba.size() != static_cast<size_t>(size) * size * 4) return;
    // The pixbuf reads the context's pixels, which live as long as the program.
    icons = g_list_append(icons, gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size,
                                                          size * 4, nullptr, nullptr));
  };
  add_icon(ctx.icon_rgba, ctx.icon_size);
  for (const auto& icon : ctx.more_icons) add_icon(icon.rgba, icon.size);
  if (icons) gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
  g_list_free_full(icons, g_object_unref);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     auto* w = static_cast<WindowImpl*>(self);
                     w->app_.handle_message(*w, message, reply);
                     return TRUE;
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kHandlerName, nullptr);
  WebKitUserScript* script = webkit_user_script_new(bridge_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", ucm,
                                       "is-controlled-by-automation", app.automation() ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (std::getenv("KESTRELON_DEVTOOLS")) webkit_settings_set_enable_developer_extras(settings, TRUE);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  if (!cfg.zoom_hotkeys) {
    g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
  }
  // Runs only for key presses the page left alone: the web view hands those
  // back to its parent after the page has seen them.
  g_signal_connect_after(view_, "key-press-event", G_CALLBACK(on_unhandled_key), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_page_ended), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(without_spelling_lists), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (cfg.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  gtk_widget_show_all(window_);
  webkit_web_view_load_uri(view_, page_url(cfg.url).c_str());
}

gboolean WindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WindowImpl*>(self);
  if (!w->page_alive_) return FALSE;  // nobody could answer: the program never vetoes an exit
  if (w->hold_close_ || w->app_.listens(w->cfg_.label, kCloseEvent)) {
    w->app_.emit(kCloseEvent, nullptr);
    return TRUE;  // the page decides, and destroys the window itself
  }
  return FALSE;
}

// The web process ended (crashed, was killed, ran out of memory): the page's
// hold on closing and its listeners went with it. The page is loaded again,
// and its start-up offers the autosave copy; after a few such ends in one run
// the page is left dead, and the window can still be closed.
void WindowImpl::on_page_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* w = static_cast<WindowImpl*>(self);
  w->page_alive_ = false;
  w->hold_close_ = false;
  w->app_.page_ended(w->cfg_.label);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  const bool again = w->reloads_left_ > 0 && w->view_;
  std::fprintf(stderr, "the page of window %s %s; %s\n", w->cfg_.label.c_str(), why,
               again ? "it is loaded again" : "it has ended too often in this run to be loaded again");
  std::fflush(stderr);
  if (!again) return;
  --w->reloads_left_;
  w->app_.post([app = &w->app_, label = w->cfg_.label] {
    auto* again = static_cast<WindowImpl*>(app->window(label));
    if (again && again->view_ && !again->page_alive_) webkit_web_view_reload(again->view_);
  });
}

void WindowImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  static_cast<WindowImpl*>(self)->page_alive_ = true;
  workaround::page_started();
}

void WindowImpl::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<WindowImpl*>(self);
  w->window_ = nullptr;
  w->view_ = nullptr;
  std::string label = w->cfg_.label;
  w->app_.post([app = &w->app_, label] { app->window_closed(label); });
}

gboolean WindowImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
  auto* w = static_cast<WindowImpl*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  bool user_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  guint mods = webkit_navigation_action_get_modifiers(action);
  bool external_gesture = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                          (user_link && (mods & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
  if (is_own_uri(uri) && !external_gesture) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Never navigate away from the program's own page; links meant for a new
  // window open with the desktop's handler when the URL scope allows them.
  if (uri && external_gesture) w->app_.open_external(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* WindowImpl::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* w = static_cast<WindowImpl*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri) w->app_.open_external(uri);
  return nullptr;
}

gboolean WindowImpl::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  if (std::strcmp(webkit_user_message_get_name(message), kPayloadCall) != 0) return FALSE;
  auto* w = static_cast<WindowImpl*>(self);
  w->app_.handle_payload(*w, message);
  return TRUE;
}

gboolean WindowImpl::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) ? TRUE : FALSE;  // no Ctrl+wheel zoom
}

gboolean WindowImpl::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* w = static_cast<WindowImpl*>(self);
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
      if (w->view_) webkit_web_view_set_zoom_level(w->view_, 1.0);
      return FALSE;  // the page still sees the key; only zoom is kept at 100 %
    default:
      return FALSE;
  }
}

// A key press the page left alone: undo and redo in text fields.
gboolean WindowImpl::on_unhandled_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  return workaround::undo_or_redo_key(static_cast<WindowImpl*>(self)->view_, event) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// App

bool AppImpl::open_external(const std::string& url) {
  if (!url_scope_.allows(url)) return false;
  GError* err = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err);
  if (err) g_error_free(err);
  return ok;
}

void AppImpl::handle_message(WindowImpl& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto responder = std::make_shared<ReplyResponder>(reply, jsc_value_get_context(message));
  std::string text;
  if (jsc_value_is_string(message)) {
    char* chars = jsc_value_to_string(message);
    text = chars;
    g_free(chars);
  }
  dispatcher_.on_message(text, Caller{window.label(), window.page_uri()}, std::move(responder));
}

// The body of a request, read up to `limit` + 1 bytes: enough to tell that
// it is larger than the call takes. WebKit hands it over in memory, and
// gives it in one read when asked for all of it. Nothing when WebKit could
// not give it.
std::optional<std::string> request_body(WebKitURISchemeRequest* request, std::size_t limit) {
  std::string body;
  auto stream = workaround::guarded_http_body(request);
  if (!stream) return std::nullopt;
  if (!*stream) return body;
  const std::size_t most = limit + 1;
  std::size_t have = 0;
  for (;;) {
    if (body.size() == have) body.resize(std::min(most, have + std::max<std::size_t>(have, 1 << 16)));
    gssize n = g_input_stream_read(*stream, body.data() + have, body.size() - have, nullptr, nullptr);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
    if (have == most) break;
  }
  body.resize(have);
  g_object_unref(*stream);
  return body;
}

void AppImpl::handle_request(WebKitURISchemeRequest* request, std::string_view target) {
  auto responder = std::make_shared<RequestResponder>(request);
  // The caller is the window whose web view made the request, showing the
  // page it shows; a request from a page of another origin counts as foreign.
  Caller caller;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  for (auto& [label, w] : windows_)
    if (view && w->view() == view) caller = Caller{label, w->page_uri()};
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (origin && std::strcmp(origin, kPageOrigin) != 0) caller.page_uri = origin;
  if (!method || std::strcmp(method, "POST") != 0) return responder->reject("malformed call");
  auto body = request_body(request, dispatcher_.body_limit(target));
  if (!body) return responder->reject("malformed call");
  dispatcher_.on_request(target, std::move(*body), caller, std::move(responder));
}

// A call by the payload road: the target as the parameter, the body in the
// one memory file that came with it. The file is mapped only when it is
// sealed, so that its size holds while it is read, and read in place.
void AppImpl::handle_payload(WindowImpl& window, WebKitUserMessage* message) {
  auto responder = std::make_shared<PayloadResponder>(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(s)")) || !fds || g_unix_fd_list_get_length(fds) != 1)
    return responder->reject("malformed call");
  const char* target = nullptr;
  g_variant_get(params, "(&s)", &target);
  int fd = g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate, ours to close
  if (fd < 0) return responder->reject("malformed call");
  // A body larger than the call takes is refused before it is mapped.
  const Caller caller{window.label(), window.page_uri()};
  auto size = sealed_size(fd);
  auto refused = size ? dispatcher_.body_refusal(target, *size, caller) : std::nullopt;
  if (refused) {
    ::close(fd);
    return responder->reject(std::move(*refused));
  }
  SealedMapping body(fd);
  ::close(fd);
  if (!body.mapped()) return responder->reject("malformed call");
  dispatcher_.on_request_in_place(target, body.view(), caller, std::move(responder));
}

void AppImpl::ready() {
  fs::path profile = base_dir(BaseDir::LocalData) / kWebViewProfileFolder;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (profile / "data").c_str(), "base-cache-directory", (profile / "cache").c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The shell's web extension, from its folder beside the executable (the
  // build tree) or where the installation puts it; a program copied without
  // it keeps to the body road.
  if (!exe_path_.empty()) {
    fs::path folder = fs::path(exe_path_).parent_path();
    for (const fs::path& extensions : {folder / kWebExtensionsFolder, folder / KSHELL_INSTALLED_EXTENSIONS}) {
      std::error_code ec;
      if (!fs::is_directory(extensions, ec)) continue;
      webkit_web_context_set_web_extensions_directory(web_context_, extensions.lexically_normal().c_str());
      break;
    }
  }
  webkit_web_context_register_uri_scheme(web_context_, kPageScheme, serve_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  apply_spell_checking();

  if (automation()) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* app = static_cast<AppImpl*>(self);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, app->context().product_name.c_str());
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          auto* app = static_cast<AppImpl*>(self);
                                          auto* w = static_cast<WindowImpl*>(app->window("main"));
                                          return w ? w->view() : nullptr;
                                        }),
                                        app);
                     }),
                     this);
  }
  for (auto& cfg : ctx_.windows) windows_[cfg.label] = std::make_unique<WindowImpl>(*this, cfg, web_context_);
  if (ctx_.assets) ctx_.assets->setup(*this);
  if (on_event_) on_event_(*this, RunEvent::Ready);
  if (setup_) {
    if (auto err = setup_(*this)) fatal("failed to set up the application: " + *err);
  }
}

void AppImpl::run(int argc, char** argv) {
  workaround::paint_on_processor_without_gpu();
  workaround::share_memory_between_workers();
  // Read when the spell checker first starts, after this.
  g_setenv("ENCHANT_CONFIG_DIR", spelling_dir().c_str(), TRUE);
  // Under a limit on the size of files (ulimit -f), a write past it would
  // end the program with SIGXFSZ: ignored, the write fails with EFBIG, which
  // the page is told as it is told of a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  workaround::start_again_when_launch_fails([](void* app) { static_cast<AppImpl*>(app)->start_again(); }, this);
  // Plugins come first: a second launch hands over and ends here, before
  // anything is shown.
  for (auto& p : plugins_) p->initialize(*this);
  // The program's name is its identifier, the name of its desktop entry, so
  // that the desktop matches the window to the entry and its icon: the X11
  // window class (both its parts) and the Wayland application id.
  if (!ctx_.identifier.empty()) g_set_prgname(ctx_.identifier.c_str());
  g_set_application_name(ctx_.product_name.c_str());
  if (!gtk_init_check(&argc, &argv))
    fatal("Kestrelon cannot open a display: no graphical session is available (is DISPLAY set?)");
  if (!ctx_.identifier.empty()) gdk_set_program_class(ctx_.identifier.c_str());
  workaround::ready_media_registry();
  // The shell's own path service.
  plugins_.push_back(plugins::path());
  plugins_.back()->initialize(*this);

  post([this] { ready(); });
  gtk_main();

  if (on_event_) on_event_(*this, RunEvent::Exit);
  for (auto& p : plugins_) p->on_exit(*this);
  if (restart_) exec_again();
  std::fflush(stdout);
  std::_Exit(exit_code_);
}

void AppImpl::start_again() {
  if (on_event_) on_event_(*this, RunEvent::Exit);
  exec_again();
}

void AppImpl::exec_again() {
  // The executable as it was at start: after an update has replaced the
  // file, /proc/self/exe names the old, deleted one.
  std::vector<char*> argv;
  for (auto& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  if (!exe_path_.empty()) ::execv(exe_path_.c_str(), argv.data());
  std::_Exit(exit_code_);
}

}  // namespace

// ---------------------------------------------------------------------------
// Builder

Builder::Builder() = default;
Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::setup(SetupFn fn) {
  setup_ = std::move(fn);
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler fn) {
  handler_ = std::move(fn);
  return *this;
}
Builder& Builder::text_arguments(std::set<std::string> commands) {
  text_commands_ = std::move(commands);
  return *this;
}
Builder& Builder::bodies(std::map<std::string, std::size_t> limits) {
  bodies_ = std::move(limits);
  return *this;
}

void Builder::run(Context context, RunEventFn on_event, int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  auto* app =
      new AppImpl(std::move(context), std::move(plugins_), std::move(states_), std::move(setup_), std::move(handler_),
                  std::move(text_commands_), std::move(bodies_), std::move(on_event), std::move(args));
  app->run(argc, argv);
}

}  // namespace kshell

namespace kshell::detail {

void drop_spelling_list_items(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> gone;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    auto action = webkit_context_menu_item_get_stock_action(item);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING || action == WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING)
      gone.push_back(item);
  }
  if (gone.empty()) return;
  for (auto* item : gone) webkit_context_menu_remove(menu, item);
  bool after_separator = true;  // at the top, a separator stands alone too
  gone.clear();
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && (after_separator || !l->next)) gone.push_back(item);
    after_separator = separator;
  }
  for (auto* item : gone) webkit_context_menu_remove(menu, item);
}

}  // namespace kshell::detail
