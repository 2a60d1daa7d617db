/* A road that WebKit's messages do not carry, beside bench/scheme_road.c:
 * the page asks by script message, the host writes SIZE bytes into a memory
 * file (memfd) and sends its descriptor with a user message to a web
 * extension in the web process (bench/extension_road_page.c), which reads
 * them straight into a Uint8Array of the page. Prints the medians of five,
 * in milliseconds, beside the same bytes as a scheme answer read in blocks
 * of 3.5 KiB, as Kestrelon's host answers.
 *
 *   cc -O2 -shared -fPIC extension_road_page.c -o libextension_road_page.so \
 *      $(pkg-config --cflags --libs webkit2gtk-web-extension-4.1)
 *   cc -O2 extension_road.c -o extension_road $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1 gio-unix-2.0)
 *   xvfb-run -a ./extension_road [MiB] [folder of the .so]     (default 18, .)
 */
#define _GNU_SOURCE
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "road_window.h"

static GBytes* payload;
static GString* result;
static WebKitWebView* view;

/* An answer's stream that gives at most 3.5 KiB a read. */
typedef struct {
  GMemoryInputStream parent;
} ShortStream;
typedef struct {
  GMemoryInputStreamClass parent;
} ShortStreamClass;
G_DEFINE_TYPE(ShortStream, short_stream, G_TYPE_MEMORY_INPUT_STREAM)
static void short_read_async(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
                             GAsyncReadyCallback callback, gpointer data) {
  G_INPUT_STREAM_CLASS(short_stream_parent_class)
      ->read_async(stream, buffer, count < 3584 ? count : 3584, priority, cancellable, callback, data);
}
static void short_stream_class_init(ShortStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_async = short_read_async;
}
static void short_stream_init(ShortStream* self) { (void)self; }

static const char page[] =
    "<!doctype html><meta charset=utf-8><title>road</title><script>\n"
    "const H = window.webkit.messageHandlers.road;\n"
    "const once = async () => {\n"
    "  const t0 = performance.now();\n"
    "  const bytes = await new Promise((resolve) => { window.__roadArrived = resolve; H.postMessage('extension'); });\n"
    "  const t1 = performance.now();\n"
    "  const answer = await (await fetch('/big')).arrayBuffer();\n"
    "  const t2 = performance.now();\n"
    "  if (bytes.byteLength !== answer.byteLength || bytes[12345] !== new Uint8Array(answer)[12345]) throw new "
    "Error('not the same bytes');\n"
    "  return { extension: t1 - t0, scheme: t2 - t1 };\n"
    "};\n"
    "(async () => {\n"
    "  const runs = [];\n"
    "  for (let i = 0; i < 5; i++) runs.push(await once());\n"
    "  const median = (k) => runs.map((r) => r[k]).sort((a, b) => a - b)[2];\n"
    "  await H.postMessage(JSON.stringify({ extension: median('extension'), scheme: median('scheme') }));\n"
    "})().catch((e) => H.postMessage(JSON.stringify({ error: String(e) })));\n"
    "</script>";

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  gboolean big = strcmp(webkit_uri_scheme_request_get_path(request), "/big") == 0;
  GInputStream* stream;
  if (big) {
    stream = g_object_new(short_stream_get_type(), NULL);
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), payload);
  } else {
    stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
  }
  gint64 length = big ? (gint64)g_bytes_get_size(payload) : (gint64)sizeof page - 1;
  webkit_uri_scheme_request_finish(request, stream, length, big ? "application/octet-stream" : "text/html");
  g_object_unref(stream);
}

/* The bytes in a memory file, its descriptor sent to the web extension. */
static void send_by_memory_file(void) {
  gsize size = g_bytes_get_size(payload);
  const char* p = g_bytes_get_data(payload, NULL);
  int fd = memfd_create("answer", MFD_CLOEXEC);
  for (gsize at = 0; at < size;) {
    ssize_t n = write(fd, p + at, size - at);
    if (n <= 0) break;
    at += (gsize)n;
  }
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new_with_fd_list("road", g_variant_new_uint64(size), fds), NULL, NULL, NULL);
  g_object_unref(fds);
}

static gboolean on_message(WebKitUserContentManager* ucm, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  (void)ucm;
  (void)data;
  char* text = jsc_value_to_string(message);
  gboolean done = strcmp(text, "extension") != 0;
  if (done)
    g_string_append(result, text);
  else
    send_by_memory_file();
  g_free(text);
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  if (done) gtk_main_quit();
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  double mib = argc > 1 ? atof(argv[1]) : 18;
  payload = road_payload(mib);
  result = g_string_new(NULL);
  view = road_window(serve, G_CALLBACK(on_message), argc > 2 ? argv[2] : ".");
  gtk_main();
  if (strstr(result->str, "\"error\"")) {
    fprintf(stderr, "%s\n", result->str);
    return 1;
  }
  const char* e = strstr(result->str, "\"extension\":");
  const char* s = strstr(result->str, "\"scheme\":");
  printf(
      "%.1f MiB to the page (medians of 5, ms): memory file to a web extension %.0f, scheme answer in 3.5 KiB reads "
      "%.0f\n",
      mib, e ? atof(e + 12) : -1, s ? atof(s + 9) : -1);
  return 0;
}
