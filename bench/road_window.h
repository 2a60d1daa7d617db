/* What the road benchmarks (scheme_road.c, extension_road.c) share: the
 * payload and the window whose page of the "road" scheme measures the
 * roads. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

/* MIB mebibytes of ASCII letters. */
static GBytes* road_payload(double mib) {
  gsize size = (gsize)(mib * 1024 * 1024);
  char* data = g_malloc(size);
  for (gsize i = 0; i < size; i++) data[i] = (char)('a' + i % 26);
  return g_bytes_new_take(data, size);
}

/* A window showing road://localhost/index.html, the scheme served by
 * `serve` and the page's script messages "road" answered by `on_message`;
 * web extensions are loaded from `extensions` when it is given. */
static WebKitWebView* road_window(WebKitURISchemeRequestCallback serve, GCallback on_message, const char* extensions) {
  WebKitWebContext* context = webkit_web_context_new();
  if (extensions) webkit_web_context_set_web_extensions_directory(context, extensions);
  webkit_web_context_register_uri_scheme(context, "road", serve, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "road");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "road");
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-with-reply-received::road", on_message, NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "road", NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebKitWebView* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, NULL));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "road://localhost/index.html");
  return view;
}
