/* The floor of the start-up benchmark: the least a WebKitGTK program does to
 * show a page from its own scheme and answer one call of it. One window, one
 * web view, a scheme serving one small page, and a script-message handler
 * that answers the page's first call. It paints the way the program paints
 * (paint_like_program.h).
 *
 * Given a page file and a size, it is the floor of the at-rest benchmark: a
 * bare window of that size showing that page, which prints each script
 * message of the page on standard output, a line each, and ends after a
 * message that is an object's JSON.
 *
 *   cc minimal_window.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
 *   ./a.out [page.html width height]
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include "paint_like_program.h"

static const char minimal_page[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>minimal</title></head><body><p>minimal</p>"
    "<script>window.webkit.messageHandlers.floor.postMessage(\"first\").then((a) => { document.title = a; });"
    "</script></body></html>";
static gchar* page = (gchar*)minimal_page;
static gsize page_size = sizeof minimal_page - 1;
static gboolean page_given = FALSE;

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GInputStream* stream = g_memory_input_stream_new_from_data(page, (gssize)page_size, NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)page_size, "text/html");
  g_object_unref(stream);
}

static gboolean on_message(WebKitUserContentManager* ucm, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  (void)ucm;
  (void)data;
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "answered");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  if (page_given) {
    gchar* text = jsc_value_to_string(message);
    printf("%s\n", text);
    fflush(stdout);
    if (text[0] == '{') gtk_main_quit();
    g_free(text);
  }
  return TRUE;
}

int main(int argc, char** argv) {
  int width = 1280, height = 800;
  if (argc == 4) {
    if (!g_file_get_contents(argv[1], &page, &page_size, NULL)) {
      fprintf(stderr, "cannot read %s\n", argv[1]);
      return 2;
    }
    page_given = TRUE;
    width = atoi(argv[2]);
    height = atoi(argv[3]);
  }
  paint_like_the_program();
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "floor", serve, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "floor");
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-with-reply-received::floor", G_CALLBACK(on_message), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "floor", NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
  gtk_main();
  return 0;
}
