#pragma once
// kshell: the desktop web-view shell of Kestrelon. One native window with an
// embedded web view serving the page from compiled assets, a JSON invoke
// bridge, events to the page, managed state, plugins and permissions.
//
// This header is the whole surface the program sees; it never exposes the
// toolkit underneath (GTK and WebKitGTK on Linux).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kshell/assets.hpp"
#include "kshell/scope.hpp"

namespace kshell {

using json = nlohmann::json;

// Writes the message to standard error and ends the process with a failure status.
[[noreturn]] void fatal(const std::string& message);

// ---------------------------------------------------------------------------
// Configuration

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool maximized = false;
  bool resizable = true;
  bool zoom_hotkeys = false;
};

// The granted operations of one window, and its scopes.
struct Capability {
  std::string window_pattern = "main";  // glob over window labels
  std::set<std::string> granted;        // "<component>:<operation>", e.g. "fs:read_text_file"
  std::vector<std::string> fs_allow;    // globs; may use $APPCONFIG, $APPDATA, $APPLOCALDATA, $APPCACHE, $APPLOG
  std::vector<std::string> fs_deny;
  std::vector<std::string> url_allow;
};

struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::string csp;                // the content security policy, without script hashes
  json plugins = json::object();  // plugin settings
  Capability capability;
  std::shared_ptr<const AssetProvider> assets;
  std::vector<std::uint8_t> icon_rgba;  // 32 x 32, RGBA row by row
  int icon_size = 32;
  // The window's icon at the other sizes the desktop may show; the window
  // carries them all beside the default one.
  struct Icon {
    int size;
    std::vector<std::uint8_t> rgba;  // size x size, RGBA row by row
  };
  std::vector<Icon> more_icons;
};

// ---------------------------------------------------------------------------
// Calls from the page

// Bytes as a JSON text: "[n,n,...]" with no spaces.
std::string bytes_to_json(const std::uint8_t* data, std::size_t size);

// Answers one page call. Exactly one answer is given, once, on the main
// thread (possibly later than the call itself).
class Responder {
 public:
  virtual ~Responder() = default;
  // Fulfils the page's promise with the value this JSON text denotes.
  virtual void resolve_json(std::string json_text) = 0;
  // Rejects the page's promise with exactly this text.
  virtual void reject(std::string text) = 0;
  // Fulfils it with a text (valid UTF-8). A road that carries bodies sends
  // it as it is; the script-message road as a JSON string.
  virtual void resolve_text(std::string text) { resolve_json(json(std::move(text)).dump()); }
  // Fulfils it with bytes: a Uint8Array on a road that carries bodies, an
  // array of numbers on the script-message road.
  virtual void resolve_bytes(std::vector<std::uint8_t> bytes) {
    resolve_json(bytes_to_json(bytes.data(), bytes.size()));
  }
  // Fulfils it with what is left to read of the open file fd: bytes, or when
  // `text` a text (a leading byte-order mark dropped, malformed UTF-8 as
  // U+FFFD). Answers 0, or the errno of a failed read, and then nothing was
  // answered. The file stays the caller's to close. A road that carries
  // files hands the content on as one, never holding it in memory.
  virtual int resolve_file(int fd, bool text);

  void resolve(const json& value) { resolve_json(value.dump()); }
};
using ResponderPtr = std::shared_ptr<Responder>;

struct Invoke {
  std::string command;         // a program command, or "plugin:<plugin>|<operation>"
  json args = json::object();  // the arguments as parsed from the page's JSON
  bool bytes_payload = false;  // the page sent raw bytes instead of a JSON object
  // For a command of Builder::text_arguments that came by the body road with
  // no byte parts: the arguments' JSON text as the page sent it, unread, and
  // args empty. The command reads the text itself, or parse_args_text().
  std::string args_text;
  // Reads args_text into args as the bridge reads arguments (a lone surrogate
  // as U+FFFD) and empties it; false when the text is no JSON object.
  bool parse_args_text();
  std::string window_label;
  std::string origin;
  ResponderPtr responder;
};

class App;

// Handles one call; answers through call.responder and returns true, or
// returns false (without touching the call) when the name is not its own.
using InvokeHandler = std::function<bool(App&, Invoke&)>;

// ---------------------------------------------------------------------------
// Windows

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual void set_focus() = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;
  virtual std::string title() const = 0;
  virtual int scale_factor() const = 0;
  // Width and height in logical pixels; nothing once the window is gone.
  virtual std::optional<std::pair<int, int>> inner_size() const = 0;
  virtual void destroy() = 0;
  // While held, a close request of the user is not carried out but reported
  // to the page as the event "kestrelon://close-requested".
  virtual void hold_close(bool hold) = 0;
};

// Application folders derived from the identifier. State is the shell's own
// folder ($XDG_STATE_HOME/<identifier>): no scope of the page names it.
enum class BaseDir { Config, Data, LocalData, Cache, Log, State };

// The web view's profile folder, inside the local application-data folder
// (BaseDir::LocalData). The program's profile guard deletes it after a run
// that did not end normally.
inline constexpr const char* kWebViewProfileFolder = "EBWebView";

// ---------------------------------------------------------------------------
// Plugins

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Called in order while the application is built, before the event loop.
  virtual void initialize(App&) {}
  // Handles "plugin:<name>|<operation>" once the shell has checked the
  // permission. Must answer the call.
  virtual void handle(App& app, const std::string& operation, Invoke& call) = 0;
  // The most bytes the body of a call of this operation may hold on the
  // roads that carry one (its arguments' text and byte arrays); 0, the
  // default, for an operation that takes no body.
  virtual std::size_t body_limit(const std::string& /*operation*/) const { return 0; }
  // The event loop has ended; the process is about to exit.
  virtual void on_exit(App&) {}
};

// The running application, as plugins and the program see it.
class App {
 public:
  virtual ~App() = default;
  virtual const Context& context() const = 0;
  virtual Window* window(const std::string& label) = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  // Emits an event with a JSON payload to every listener of every window.
  virtual void emit(const std::string& event, const json& payload) = 0;
  // Runs fn on the main thread at the next turn of the event loop (callable from any thread).
  virtual void post(std::function<void()> fn) = 0;
  virtual std::filesystem::path base_dir(BaseDir dir) const = 0;
  virtual FsScope& fs_scope() = 0;
  virtual const UrlScope& url_scope() const = 0;
  // Adds a plugin while the application is running (the setup step does this).
  virtual void add_plugin(std::unique_ptr<Plugin> plugin) = 0;
  virtual Plugin* plugin(const std::string& name) = 0;
  // Ends the event loop; the exit event runs, then the process exits with code.
  virtual void exit(int code) = 0;
  // Like exit(0), and starts the program again with its arguments afterwards.
  virtual void restart() = 0;
  virtual const std::vector<std::string>& args() const = 0;
  // Checks the spelling of the text typed in every window with these
  // dictionaries (such as "en_US" or "pt_BR"); none turns checking off.
  // Answers the dictionaries in use: those of the given that the system has.
  virtual std::vector<std::string> set_spell_checking(const std::vector<std::string>& languages) = 0;
  // Words the spell checker takes as written in every dictionary (names
  // that no dictionary has); each call replaces the words of the one before.
  virtual void set_spell_words(const std::vector<std::string>& words) = 0;

  template <class T>
  T& state() {
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) throw std::logic_error("state not managed");
    return *static_cast<T*>(it->second.get());
  }

 protected:
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

enum class RunEvent { Ready, ExitRequested, Exit };

using SetupFn = std::function<std::optional<std::string>(App&)>;  // error text or nothing
using RunEventFn = std::function<void(App&, RunEvent)>;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  template <class T>
  Builder& manage(std::shared_ptr<T> state) {
    auto key = std::type_index(typeid(T));
    if (states_.count(key)) fatal("state of this type is already managed");
    states_[key] = std::move(state);
    return *this;
  }
  Builder& setup(SetupFn fn);
  Builder& invoke_handler(InvokeHandler fn);
  // Commands of the invoke handler that read the JSON text of their
  // arguments themselves when the body road carries it whole (see
  // Invoke::args_text): a large argument need not be held as a tree.
  Builder& text_arguments(std::set<std::string> commands);
  // The commands of the invoke handler that take a body on the roads that
  // carry one, with the most bytes each may hold; every other command takes
  // none, and a larger body is refused before it is read.
  Builder& bodies(std::map<std::string, std::size_t> limits);
  // Builds the application and runs its event loop on this thread; does not
  // return: the process ends when the application exits.
  [[noreturn]] void run(Context context, RunEventFn on_event, int argc, char** argv);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  SetupFn setup_;
  InvokeHandler handler_;
  std::set<std::string> text_commands_;
  std::map<std::string, std::size_t> bodies_;
};

// The per-user local application-data base folder ($LOCALAPPDATA, else
// $XDG_DATA_HOME, else $HOME/.local/share; empty or relative values count as unset).
std::optional<std::filesystem::path> local_app_data_base();

}  // namespace kshell
