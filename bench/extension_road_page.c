/* The web-process half of bench/extension_road.c, loaded by WebKit as a web
 * extension: on the host's user message it reads the memory file that came
 * with it straight into a new Uint8Array of the page and hands that to the
 * page's window.__roadArrived.
 *
 *   cc -O2 -shared -fPIC extension_road_page.c -o libextension_road_page.so \
 *      $(pkg-config --cflags --libs webkit2gtk-web-extension-4.1)
 */
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

static gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
  (void)data;
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  int fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, NULL) : -1;
  guint64 size = g_variant_get_uint64(webkit_user_message_get_parameters(message));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSCContext* context = webkit_frame_get_js_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  /* A buffer over memory of our own is refused in the web process (its
   * primitive gigacage cannot be turned off), so the bytes are read into one
   * the engine made: one copy, with no message of WebKit's in between. */
  JSCValue* bytes = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  gsize length = 0;
  char* into = jsc_value_typed_array_get_data(bytes, &length);
  for (gsize at = 0; fd >= 0 && at < length;) {
    ssize_t n = pread(fd, into + at, length - at, (off_t)at);
    if (n <= 0) break;
    at += (gsize)n;
  }
  if (fd >= 0) close(fd);
  JSCValue* arrived = jsc_context_get_value(context, "__roadArrived");
  JSCValue* r = jsc_value_function_call(arrived, JSC_TYPE_VALUE, bytes, G_TYPE_NONE);
  g_object_unref(r);
  g_object_unref(arrived);
  g_object_unref(bytes);
  g_object_unref(context);
  return TRUE;
}

static void on_page(WebKitWebExtension* extension, WebKitWebPage* page, gpointer data) {
  (void)extension;
  (void)data;
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), NULL);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page), NULL);
}
