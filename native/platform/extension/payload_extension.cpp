// The shell's web extension, loaded by WebKit into the page's web process:
// it gives the program's own page the payload road (see payload_road.hpp).
// A call's body goes to the shell in a sealed memory file, and the answer
// comes back the same way, read straight into a Uint8Array of the page: no
// WebKit message carries the payload itself.
#include <gio/gunixfdlist.h>
#include <gst/gst.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ascii_json.hpp"
#include "page_origin.hpp"
#include "payload_road.hpp"
#include "sealed_file.hpp"

namespace {

using namespace kshell;

constexpr const char* kDropped = "the call was dropped by the host";

// The page's side of the road, run in the page's context once per page. It
// keeps the calls that wait for their answers by id, defines the page's
// function, and answers the function through which the extension settles a
// call: (id, kind, value), the value a Uint8Array with the answer's bytes. A
// text is decoded here, by the page's TextDecoder: that is faster than making
// the string in the extension (jsc_value_new_string_from_bytes), and mends
// what is not well-formed UTF-8 as the body road's answer does. A call made
// with `json` set wants a text answer as the JSON value it holds, less a
// byte-order mark before it: the extension then hands over the text in
// ASCII (see ascii_json.hpp), and one that is not JSON rejects with the
// parser's SyntaxError.
constexpr const char* kPageSide = R"JS((function (send, name) {
  const waiting = new Map();
  let next = 1;
  const call = (target, parts, json) => new Promise((resolve, reject) => {
    const id = next++;
    waiting.set(id, { resolve, reject, json: json === true });
    try {
      send(id, String(target), parts, json === true);
    } catch (e) {
      waiting.delete(id);
      reject(String(e && e.message ? e.message : e));
    }
  });
  Object.defineProperty(window, name, { value: call, writable: false, configurable: false });
  return (id, kind, value) => {
    const w = waiting.get(id);
    if (!w) return;
    waiting.delete(id);
    if (kind === "bytes") return w.resolve(value);
    const text = new TextDecoder().decode(value);
    if (kind === "text" && !w.json) return w.resolve(text);
    if (kind !== "json" && kind !== "text") return w.reject(text);
    let parsed;
    try {
      parsed = JSON.parse(kind === "text" ? text.replace(/^\uFEFF/, "") : text);
    } catch (e) {
      return w.reject(kind === "text" ? e : "malformed answer from the host");
    }
    w.resolve(parsed);
  };
}))JS";

// What the extension holds for one page: the function that settles its calls
// in the page's current document, and which document that is. A new document
// (a reload, another address) counts up the generation: the answers of calls
// of an earlier one are dropped, their memory files closed.
struct PageRoad {
  guint64 generation = 0;
  JSCContext* context = nullptr;
  JSCValue* settle = nullptr;

  void clear() {
    ++generation;
    if (settle) g_object_unref(settle);
    if (context) g_object_unref(context);
    settle = nullptr;
    context = nullptr;
  }
  ~PageRoad() { clear(); }
};

PageRoad& road_of(WebKitWebPage* page) {
  auto* road = static_cast<PageRoad*>(g_object_get_data(G_OBJECT(page), "kestrelon-payload-road"));
  if (!road) {
    road = new PageRoad;
    g_object_set_data_full(G_OBJECT(page), "kestrelon-payload-road", road,
                           [](gpointer p) { delete static_cast<PageRoad*>(p); });
  }
  return *road;
}

struct Waiting {
  WebKitWebPage* page;  // the GAsyncResult keeps it alive until the reply
  guint64 generation;
  double id;
  bool json;  // a text answer is wanted as the JSON it holds
};

// The answer's memory file, or -1 when there is none or it is not sealed.
int answer_file(WebKitUserMessage* reply, std::size_t& size) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  if (!fds || g_unix_fd_list_get_length(fds) != 1) return -1;
  int fd = g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate, ours to close
  if (fd < 0) return -1;
  auto sealed = sealed_size(fd);
  if (!sealed) {
    close(fd);
    return -1;
  }
  size = *sealed;
  return fd;
}

// The answer's bytes as a new Uint8Array of the page, read straight into it.
// A buffer over memory of our own is refused in the web process, so the
// engine makes the buffer and the file is read into it.
JSCValue* bytes_value(JSCContext* context, int fd, std::size_t size) {
  JSCValue* bytes = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  void* into = size ? jsc_value_typed_array_get_data(bytes, nullptr) : nullptr;
  if (size && (!into || !read_exactly(fd, static_cast<char*>(into), size))) {
    g_object_unref(bytes);
    return nullptr;
  }
  return bytes;
}

// A text answer that is wanted as JSON: its text less up to two byte-order
// marks (the one the page's decoder would drop and the one the page drops
// before parsing), in ASCII, in a new Uint8Array of the page. Nothing when
// the text is not well-formed UTF-8: it then goes as it is, and the page's
// decoder mends it.
JSCValue* ascii_json_value(JSCContext* context, int fd) {
  SealedMapping content(fd);
  if (!content.mapped()) return nullptr;
  std::string_view text = content.view();
  for (int i = 0; i < 2 && text.substr(0, 3) == "\xEF\xBB\xBF"; ++i) text.remove_prefix(3);
  auto size = ascii_json_size(text);
  if (!size) return nullptr;
  JSCValue* bytes = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, *size);
  void* into = *size ? jsc_value_typed_array_get_data(bytes, nullptr) : nullptr;
  if (*size && !into) {
    g_object_unref(bytes);
    return nullptr;
  }
  if (*size) write_ascii_json(text, static_cast<char*>(into));
  return bytes;
}

void settle(PageRoad& road, double id, const char* kind, JSCValue* value) {
  JSCValue* id_value = jsc_value_new_number(road.context, id);
  JSCValue* kind_value = jsc_value_new_string(road.context, kind);
  JSCValue* r = jsc_value_function_call(road.settle, JSC_TYPE_VALUE, id_value, JSC_TYPE_VALUE, kind_value,
                                        JSC_TYPE_VALUE, value, G_TYPE_NONE);
  if (r) g_object_unref(r);
  g_object_unref(kind_value);
  g_object_unref(id_value);
}

void refuse(PageRoad& road, double id, const char* text) {
  JSCValue* value = jsc_value_new_string(road.context, text);
  settle(road, id, kAnswerRefused, value);
  g_object_unref(value);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  WebKitWebPage* page = WEBKIT_WEB_PAGE(source);
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(page, result, nullptr);
  PageRoad& road = road_of(page);
  const double id = waiting->id;
  const bool json = waiting->json;
  const bool current = waiting->generation == road.generation && road.settle;
  delete waiting;
  if (!current) {
    if (reply) g_object_unref(reply);  // its memory file closes with it
    return;
  }
  if (!reply) return refuse(road, id, kDropped);

  const char* kind = nullptr;
  GVariant* params = webkit_user_message_get_parameters(reply);
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) g_variant_get(params, "(&s)", &kind);
  std::size_t size = 0;
  int fd = kind ? answer_file(reply, size) : -1;
  JSCValue* value = nullptr;
  if (fd >= 0) {
    if (json && std::strcmp(kind, kAnswerText) == 0) value = ascii_json_value(road.context, fd);
    if (!value) value = bytes_value(road.context, fd, size);
    close(fd);
  }
  if (value) {
    settle(road, id, kind, value);
    g_object_unref(value);
  } else {
    refuse(road, id, "malformed answer from the host");
  }
  g_object_unref(reply);
}

// The page's send(id, target, parts, json): the parts (typed arrays or array
// buffers) one after another in a sealed memory file, sent with the target;
// `json` asks for a text answer in ASCII (see ascii_json_value).
void send_call(GPtrArray* args, gpointer data) {
  auto* page = static_cast<WebKitWebPage*>(data);
  PageRoad& road = road_of(page);
  if (!road.context) return;
  auto fail = [&](const char* text) { jsc_context_throw(road.context, text); };
  if (args->len != 4) return fail("malformed call");
  auto* id = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
  auto* target = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
  auto* list = static_cast<JSCValue*>(g_ptr_array_index(args, 2));
  const bool json = jsc_value_to_boolean(static_cast<JSCValue*>(g_ptr_array_index(args, 3)));
  if (!jsc_value_is_number(id) || !jsc_value_is_string(target) || !jsc_value_is_array(list))
    return fail("malformed call");

  std::vector<std::string_view> parts;
  std::vector<JSCValue*> held;
  JSCValue* length_value = jsc_value_object_get_property(list, "length");
  const auto length = static_cast<guint>(jsc_value_to_int32(length_value));
  g_object_unref(length_value);
  bool ok = true;
  for (guint i = 0; ok && i < length; ++i) {
    JSCValue* part = jsc_value_object_get_property_at_index(list, i);
    held.push_back(part);
    gsize size = 0;
    void* bytes = nullptr;
    if (jsc_value_is_typed_array(part)) {
      size = jsc_value_typed_array_get_size(part);
      bytes = jsc_value_typed_array_get_data(part, nullptr);
    } else if (jsc_value_is_array_buffer(part)) {
      bytes = jsc_value_array_buffer_get_data(part, &size);
    } else {
      ok = false;
    }
    if (ok && size) parts.emplace_back(static_cast<const char*>(bytes), size);
  }
  int fd = ok ? sealed_file("kestrelon-call", parts.data(), parts.size()) : -1;
  const int err = errno;
  for (JSCValue* part : held) g_object_unref(part);
  if (!ok) return fail("malformed call");
  // Why, as the host says it of a failed write: "File too large (os error 27)" past a limit on the size of files.
  if (fd < 0)
    return fail(("the call could not be carried to the host: " + std::string(std::strerror(err)) + " (os error " +
                 std::to_string(err) + ")")
                    .c_str());

  char* target_text = jsc_value_to_string(target);
  if (!g_utf8_validate(target_text, -1, nullptr)) {
    g_free(target_text);
    close(fd);
    return fail("malformed call");
  }
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kPayloadCall, g_variant_new("(s)", target_text), fds);
  g_object_unref(fds);
  g_free(target_text);
  auto* waiting = new Waiting{page, road.generation, jsc_value_to_double(id), json};
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, waiting);
}

bool is_own_page(const char* uri) {
  const std::string prefix = std::string(kPageOrigin) + "/";
  return uri && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

// A new document in a frame: the main frame of the program's own page gets
// the road; any other document, and any earlier one, has none.
void on_window_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  PageRoad& road = road_of(page);
  road.clear();
  if (!is_own_page(webkit_frame_get_uri(frame))) return;

  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* send = jsc_value_new_function_variadic(context, nullptr, G_CALLBACK(send_call), page, nullptr, G_TYPE_NONE);
  JSCValue* side = jsc_context_evaluate(context, kPageSide, -1);
  JSCValue* name = jsc_value_new_string(context, kPayloadFunction);
  JSCValue* settle = side && jsc_value_is_function(side)
                         ? jsc_value_function_call(side, JSC_TYPE_VALUE, send, JSC_TYPE_VALUE, name, G_TYPE_NONE)
                         : nullptr;
  if (settle && jsc_value_is_function(settle)) {
    road.context = context;
    road.settle = settle;
  } else {
    if (settle) g_object_unref(settle);
    g_object_unref(context);
  }
  g_object_unref(name);
  if (side) g_object_unref(side);
  g_object_unref(send);
}

// WebKit sets up its media library on the page's thread the first time the
// page makes an audio node (the page readies its chimes when it is first
// idle): the library's setup, then its plugins for audio loaded from disk
// and linked, held the page for 40-53 ms, often in the middle of a map or
// a world being drawn. Done here first, in a thread of its own, the page's
// thread finds them loaded. What WebKit's audio output is made of, and
// every audio sink its automatic choice may try.
void load_audio_plugins() {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return;
  for (const char* name : {"appsrc", "queue", "audioconvert", "audioresample", "autoaudiosink"}) {
    if (GstElementFactory* factory = gst_element_factory_find(name)) {
      if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory))) gst_object_unref(loaded);
      gst_object_unref(factory);
    }
  }
  GList* sinks = gst_element_factory_list_get_elements(
      GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
  for (GList* sink = sinks; sink; sink = sink->next)
    if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(sink->data))) gst_object_unref(loaded);
  gst_plugin_feature_list_free(sinks);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_thread_unref(g_thread_new(
      "audio-plugins",
      [](gpointer) -> gpointer {
        load_audio_plugins();
        return nullptr;
      },
      nullptr));
  // Under a limit on the size of files (ulimit -f), a memory file larger
  // than the limit would end the page's process with SIGXFSZ: ignored, the
  // write fails with EFBIG instead, and the call that needed it is refused.
  std::signal(SIGXFSZ, SIG_IGN);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_cleared), nullptr);
}
