/* The floor of the body road: the least a WebKitGTK program does to carry a
 * large payload between its own scheme and its page, with no application
 * code around it. The page of the "road" scheme, three times each:
 *   - fetches SIZE bytes (one GBytes-backed memory stream with the length
 *     set) and reads them as an ArrayBuffer, once as WebKit reads the stream
 *     (blocks of 8 KiB) and once with the stream giving at most 3.5 KiB a
 *     read, as Kestrelon's host answers;
 *   - decodes them with TextDecoder;
 *   - posts them back as a request body, which the host reads whole;
 *   - gets them as the text answer of a script message.
 * It prints the medians in milliseconds, with how many reads WebKit made of
 * the answer's stream and the largest it asked for.
 *
 *   cc -O2 scheme_road.c -o scheme_road $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
 *   xvfb-run -a ./scheme_road [MiB]        (default 18)
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

#include "road_window.h"

static GBytes* payload;
static int reads;
static gsize largest_read;
static GString* result;

static double now_ms(void) { return g_get_monotonic_time() / 1000.0; }

/* A memory stream that counts WebKit's reads of it (asynchronous ones, which
 * are all it makes) and, when `limit` is set, gives at most that many bytes a
 * read. */
typedef struct {
  GMemoryInputStream parent;
  gsize limit;
} RoadStream;
typedef struct {
  GMemoryInputStreamClass parent;
} RoadStreamClass;
G_DEFINE_TYPE(RoadStream, road_stream, G_TYPE_MEMORY_INPUT_STREAM)

static gsize limited(GInputStream* stream, gsize count) {
  gsize limit = ((RoadStream*)stream)->limit;
  return limit && count > limit ? limit : count;
}
static gsize counted(GInputStream* stream, gsize count) {
  reads++;
  if (count > largest_read) largest_read = count;
  return limited(stream, count);
}
static void road_read_async(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
                            GAsyncReadyCallback callback, gpointer data) {
  G_INPUT_STREAM_CLASS(road_stream_parent_class)
      ->read_async(stream, buffer, counted(stream, count), priority, cancellable, callback, data);
}
static gssize road_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  return G_INPUT_STREAM_CLASS(road_stream_parent_class)
      ->read_fn(stream, buffer, limited(stream, count), cancellable, error);
}
static void road_stream_class_init(RoadStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_async = road_read_async;
  G_INPUT_STREAM_CLASS(klass)->read_fn = road_read;
}
static void road_stream_init(RoadStream* self) { self->limit = 0; }

static const char page[] =
    "<!doctype html><meta charset=utf-8><title>road</title><script>\n"
    "const H = window.webkit.messageHandlers.road;\n"
    "const once = async () => {\n"
    "  const out = {};\n"
    "  let t = performance.now();\n"
    "  const mark = (k) => { const n = performance.now(); out[k] = n - t; t = n; };\n"
    "  const stats = async () => JSON.parse(await H.postMessage('stats'));\n"
    "  await (await fetch('/big')).arrayBuffer(); mark('answer8k'); out.reads8k = await stats(); t = "
    "performance.now();\n"
    "  const buf = await (await fetch('/big?short')).arrayBuffer(); mark('answerShort'); out.readsShort = await "
    "stats(); t = performance.now();\n"
    "  new TextDecoder().decode(buf); mark('decode');\n"
    "  const p = await fetch('/sink', { method: 'POST', body: buf }); out.hostBody = (await p.json()).ms; "
    "mark('post');\n"
    "  await H.postMessage('string'); mark('message');\n"
    "  return out;\n"
    "};\n"
    "(async () => {\n"
    "  const runs = [];\n"
    "  for (let i = 0; i < 3; i++) runs.push(await once());\n"
    "  await H.postMessage(JSON.stringify(runs));\n"
    "})().catch((e) => H.postMessage(JSON.stringify({ error: String(e) })));\n"
    "</script>";

static void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, const char* type) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (strcmp(path, "/big") == 0) {
    RoadStream* stream = g_object_new(road_stream_get_type(), NULL);
    if (strchr(webkit_uri_scheme_request_get_uri(request), '?')) stream->limit = 3584;
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), payload);
    reads = 0;
    largest_read = 0;
    finish(request, G_INPUT_STREAM(stream), (gint64)g_bytes_get_size(payload), "application/octet-stream");
    g_object_unref(stream);
    return;
  }
  if (strcmp(path, "/sink") == 0) {
    /* A Blob body is not for this: WebKit 2.50 crashes in get_http_body on one. */
    double t0 = now_ms();
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    gsize total = 0, size = g_bytes_get_size(payload) + 1;
    char* into = g_malloc(size);
    for (gssize n; body && (n = g_input_stream_read(body, into + total, size - total, NULL, NULL)) > 0;)
      total += (gsize)n;
    g_free(into);
    if (body) g_object_unref(body);
    char* answer = g_strdup_printf("{\"bytes\":%zu,\"ms\":%.1f}", total, now_ms() - t0);
    GInputStream* stream = g_memory_input_stream_new_from_data(answer, (gssize)strlen(answer), g_free);
    finish(request, stream, (gint64)strlen(answer), "application/json");
    g_object_unref(stream);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
  finish(request, stream, sizeof page - 1, "text/html");
  g_object_unref(stream);
}

static gboolean on_message(WebKitUserContentManager* ucm, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  (void)ucm;
  (void)data;
  char* text = jsc_value_to_string(message);
  JSCContext* context = jsc_value_get_context(message);
  JSCValue* answer;
  gboolean done = FALSE;
  if (strcmp(text, "string") == 0) {
    answer = jsc_value_new_string_from_bytes(context, payload);
  } else if (strcmp(text, "stats") == 0) {
    char* stats = g_strdup_printf("[%d,%zu]", reads, largest_read);
    answer = jsc_value_new_string(context, stats);
    g_free(stats);
  } else {
    g_string_append(result, text);
    answer = jsc_value_new_null(context);
    done = TRUE;
  }
  g_free(text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  if (done) gtk_main_quit();
  return TRUE;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* The median of the runs' values of one key ("key": number). */
static double median_of(const char* runs, const char* key) {
  double v[3];
  int n = 0;
  char pattern[64];
  snprintf(pattern, sizeof pattern, "\"%s\":", key);
  for (const char* at = strstr(runs, pattern); at && n < 3; at = strstr(at + 1, pattern))
    v[n++] = atof(at + strlen(pattern));
  if (n == 0) return -1;
  qsort(v, (size_t)n, sizeof v[0], by_value);
  return v[n / 2];
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  double mib = argc > 1 ? atof(argv[1]) : 18;
  payload = road_payload(mib);
  result = g_string_new(NULL);
  road_window(serve, G_CALLBACK(on_message), NULL);
  gtk_main();
  const char* runs = result->str;
  if (strstr(runs, "\"error\"")) {
    fprintf(stderr, "%s\n", runs);
    return 1;
  }
  const char* reads8k = strstr(runs, "\"reads8k\":[");
  const char* readsShort = strstr(runs, "\"readsShort\":[");
  printf("%.1f MiB through WebKitGTK's own roads, bare (medians of 3, ms):\n", mib);
  printf("  scheme answer, WebKit's reads         %6.0f  (%d reads of up to %d bytes)\n", median_of(runs, "answer8k"),
         reads8k ? atoi(reads8k + 11) : -1, reads8k ? atoi(strchr(reads8k + 11, ',') + 1) : -1);
  printf("  scheme answer, 3.5 KiB reads          %6.0f  (%d reads)\n", median_of(runs, "answerShort"),
         readsShort ? atoi(readsShort + 14) : -1);
  printf("  TextDecoder of the bytes              %6.0f\n", median_of(runs, "decode"));
  printf("  request body to the host              %6.0f  (of which the host's read %.0f)\n", median_of(runs, "post"),
         median_of(runs, "hostBody"));
  printf("  script message answered with the text %6.0f\n", median_of(runs, "message"));
  return 0;
}
