// WebKitGTK's workarounds; webkit_workarounds_gtk.hpp says why each is here
// and when to check it again.
#include "webkit_workarounds_gtk.hpp"

#include <gst/gst.h>
#include <pthread.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace kshell::workaround {

// One render node is enough to return. When /dev/dri cannot be opened, the error code makes the
// iterator an end iterator, so the loop is skipped and the variable is set.
void paint_on_processor_without_gpu() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD")) return;
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

void share_memory_between_workers() { g_setenv("JSC_useSharedArrayBuffer", "1", FALSE); }

// ---------------------------------------------------------------------------
// The first sound of a session

void ready_media_registry() {
  // Dropping the handle does not stop the thread: it runs on by itself, and the caller does not
  // wait for it.
  g_thread_unref(g_thread_new(
      "media-registry",
      [](gpointer) -> gpointer {
        // The media library's own setup: it brings the registry up to date. A failure leaves the web process to it.
        gst_init_check(nullptr, nullptr, nullptr);
        return nullptr;
      },
      nullptr));
}

// ---------------------------------------------------------------------------
// The answer read size

namespace {
struct AnswerStream {
  GMemoryInputStream parent;
};
struct AnswerStreamClass {
  GMemoryInputStreamClass parent;
};
// Defines answer_stream_get_type and answer_stream_parent_class, and ties in the class_init and
// init functions below by their names.
G_DEFINE_TYPE(AnswerStream, answer_stream, G_TYPE_MEMORY_INPUT_STREAM)

void answer_stream_read_async(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
                              GAsyncReadyCallback callback, gpointer data) {
  // The parent does the reading; only the count is lowered. Reads of 8192 over a body of 8192
  // bytes give 3584, 3584 and 1024; a count of 1000 stays as it is.
  G_INPUT_STREAM_CLASS(answer_stream_parent_class)
      ->read_async(stream, buffer, std::min(count, kAnswerRead), priority, cancellable, callback, data);
}
gssize answer_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  return G_INPUT_STREAM_CLASS(answer_stream_parent_class)
      ->read_fn(stream, buffer, std::min(count, kAnswerRead), cancellable, error);
}
void answer_stream_class_init(AnswerStreamClass* klass) {
  // Both ways of reading are replaced, so the cap holds whether the reader blocks or not.
  G_INPUT_STREAM_CLASS(klass)->read_async = answer_stream_read_async;
  G_INPUT_STREAM_CLASS(klass)->read_fn = answer_stream_read;
}
void answer_stream_init(AnswerStream*) {}
}  // namespace

GInputStream* answer_stream_new(GBytes* body) {
  auto* stream = G_INPUT_STREAM(g_object_new(answer_stream_get_type(), nullptr));
  g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), body);
  return stream;
}

// ---------------------------------------------------------------------------
// The crash on a Blob body

namespace body_guard {
namespace {
// Set only while the guarded call runs, which is how the handler knows a fault may be its own.
// This state is shared by the whole process, so guarded calls must not overlap.
sigjmp_buf* jump = nullptr;
pthread_t thread;
struct sigaction previous {};

void on_fault(int, siginfo_t*, void*) {
  // A signal handler serves every thread, and jumping from another one would land on a stack that
  // is not its own.
  if (jump && pthread_equal(pthread_self(), thread)) siglongjmp(*jump, 1);
  // Not ours: the fault comes again under the handler there was before.
  ::sigaction(SIGSEGV, &previous, nullptr);
}
}  // namespace
}  // namespace body_guard

std::optional<GInputStream*> guarded_http_body(WebKitURISchemeRequest* request) {
  static sigjmp_buf jump;
  struct sigaction guard {};
  guard.sa_sigaction = body_guard::on_fault;
  guard.sa_flags = SA_SIGINFO;
  sigemptyset(&guard.sa_mask);
  // Volatile, because a plain local changed after sigsetjmp has no certain value once siglongjmp
  // comes back.
  GInputStream* volatile stream = nullptr;
  volatile bool faulted = false;
  body_guard::thread = pthread_self();
  ::sigaction(SIGSEGV, &guard, &body_guard::previous);
  // Gives 0 when first called and 1 when on_fault jumps back. The second argument saves the signal
  // mask, so the jump also unblocks SIGSEGV, which is blocked while its handler runs.
  if (sigsetjmp(jump, 1) == 0) {
    body_guard::jump = &jump;
    stream = webkit_uri_scheme_request_get_http_body(request);
  } else {
    faulted = true;
  }
  // Disarmed on both paths, before the earlier handler is put back.
  body_guard::jump = nullptr;
  ::sigaction(SIGSEGV, &body_guard::previous, nullptr);
  if (faulted) return std::nullopt;
  return stream;
}

// ---------------------------------------------------------------------------
// A web process that ends as it starts

namespace {
// The count of restarts lives in the environment, as this process's memory does not outlast it.
constexpr const char* kStartsAgain = "KSHELL_STARTS_AGAIN";
constexpr int kMostStartsAgain = 3;

struct StartAgain {
  void (*start_again)(void*);
  void* data;
};

void on_log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer again_fn) {
  const char* again = std::getenv(kStartsAgain);
  // Unset counts as 0. Counts 0, 1 and 2 start again, storing 1, 2 and 3; at 3 the message goes to
  // GLib's default handler, as other messages do.
  const int times = again ? std::atoi(again) : 0;
  // The level is a set of flags, so the error bit is tested by mask. The 15 is the length of
  // "readPIDFromPeer", which makes this a test of how the message begins.
  if ((level & G_LOG_LEVEL_ERROR) && message && std::strncmp(message, "readPIDFromPeer", 15) == 0 &&
      times < kMostStartsAgain) {
    std::fprintf(stderr, "a process of the web view ended as it started; the program starts again\n");
    std::fflush(stderr);
    // POSIX's own: GLib's would log, and a message within this one ends the program.
    ::setenv(kStartsAgain, std::to_string(times + 1).c_str(), 1);
    auto* start = static_cast<StartAgain*>(again_fn);
    start->start_again(start->data);
  }
  g_log_default_handler(domain, level, message, nullptr);
}
}  // namespace

void start_again_when_launch_fails(void (*start_again)(void* data), void* data) {
  // Static, because the log handler keeps its address after this function returns; a later call
  // replaces the pair.
  static StartAgain start;
  start = {start_again, data};
  g_log_set_default_handler(on_log, &start);
}

void page_started() { ::unsetenv(kStartsAgain); }

// ---------------------------------------------------------------------------
// Undo and redo in text fields

bool undo_or_redo_key(WebKitWebView* view, const GdkEventKey* event) {
  // Other state bits, such as Caps Lock and Num Lock, are dropped so that the exact comparisons
  // below still hold.
  const auto mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
  // With Shift the key arrives as Z; lowered, Ctrl+Shift+Z matches the redo test.
  const guint key = gdk_keyval_to_lower(event->keyval);
  const char* command = nullptr;
  if (key == GDK_KEY_z && mods == GDK_CONTROL_MASK)
    command = WEBKIT_EDITING_COMMAND_UNDO;
  else if ((key == GDK_KEY_z && mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) ||
           (key == GDK_KEY_y && mods == GDK_CONTROL_MASK))
    command = WEBKIT_EDITING_COMMAND_REDO;
  if (!command || !view) return false;
  webkit_web_view_execute_editing_command(view, command);
  return true;
}

}  // namespace kshell::workaround
