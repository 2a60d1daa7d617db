#pragma once
// What the shell does around WebKitGTK's faults and gaps, all in one place.
// Each entry says what was measured, which benchmark or test shows it, and
// the WebKitGTK version at which to try again without it (these were found
// on 2.50: `pkg-config --modversion webkit2gtk-4.1`). When that version
// comes, run the named benchmark or test without the workaround; drop it
// when it is no longer needed, or move the version on.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

namespace kshell::workaround {

// --- Painting without a graphics processor. Check again at WebKitGTK 2.52.
//
// Without one, WebKit's painting through GL runs in Mesa's software
// rasteriser, which compiles a shader (with LLVM) the first time each kind
// of thing is drawn: a page showing many new things, such as the connection
// map, then held the window still for up to a second or two. Skia's
// painting on the processor draws the same without that wait. Measured by
// bench/map_window_bench.mjs (5,000 entries, load average 3-5): the longest
// gap in world mode 0.06-0.27 s against 0.40-0.72 s painting through GL;
// under perf, the web process's shader compiling over one run fell from
// 3.8 s to 0.9 s of processor time. native/tests/window/startup.test.mjs
// checks the web process's environment.
//
// Any graphics processor has a render node under /dev/dri; a choice already
// in the environment (WEBKIT_SKIA_ENABLE_CPU_RENDERING) is kept. Called
// before any thread or web process starts.
void paint_on_processor_without_gpu();

// --- Memory shared between the page's workers. Check again at WebKitGTK 2.52.
//
// WebKit gives a page SharedArrayBuffer only once it is cross-origin
// isolated, and a page of the shell's own scheme never was, whatever
// policies its answers carried (measured on 2.50: Cross-Origin-Opener- and
// -Embedder-Policy on every answer left `crossOriginIsolated` false). The
// map's layouts share each tick's many-body force with helper workers;
// through messages, each helper's answer came about 1.6 ms after its work
// and a shared tick was hardly quicker than one alone; through shared memory
// a helper wakes within tens of microseconds and a tick of the chapters mode
// at 5,000 entries took 11.1 ms against 14.2 ms alone (bench/map_window_bench.mjs).
// So JavaScriptCore is told to give it (JSC_useSharedArrayBuffer). What the
// isolation guards against is another site's script measuring time in this
// process; the shell's web view runs only the page's own scripts (its
// policy allows scripts of its scheme alone, and it goes to no other site).
// A choice already in the environment is kept. Called before any web
// process starts.
void share_memory_between_workers();

// --- The first sound of a session. Check again at WebKitGTK 2.52.
//
// WebKit sets up its media library (GStreamer) in the web process, on the
// page's thread, the first time a page makes an audio node; the page readies
// its chimes so about a second after it starts. Where the library's registry
// of plugins is not yet in the user's cache folder (a program's first start,
// or after plugins were installed or updated), that setup scans every plugin
// and held the page for 0.23-0.28 s, in the middle of the first world being
// drawn or the first map opening; with the registry there it takes about
// 35 ms (measured in the real window on 2.50, fresh cache folders against a
// second start; bench/map_window_bench.mjs's first run shows it as a frame
// gap of about 300 ms as the map opens). The shell sets up the library in a
// thread of its own as it starts, which writes the registry in its place,
// so the web process finds it there; the shell's web extension then loads
// the audio plugins in a thread of the web process (payload_extension.cpp),
// and the page's thread then takes 18-26 ms for its first node, not 40-53 ms.
// native/tests/window/startup.test.mjs checks that a start with an empty
// cache folder leaves the registry in it, and the plugins in the web process.
void ready_media_registry();

// --- The answer read size. Check again at WebKitGTK 2.52.
//
// WebKit reads a scheme answer's body in blocks of 8 KiB and passes each
// block on to the web process as one message; a message over 4 KiB leaves
// the socket for a fresh shared-memory mapping on both sides, whose
// unmapping stops every processor (a TLB shoot-down), and that made an
// 18 MiB answer take seconds on a busy machine. Blocks that fit the socket
// carry the same bytes about three times as fast: bench/scheme_road.c, with
// no application code, reads 18 MiB in WebKit's own blocks in 1.5-3.7 s and
// in 3.5 KiB blocks in 0.85-2.6 s (load average 15-50);
// bench/world_host_bench.mjs with WORLD_ROAD=body shows it in the program.
inline constexpr gsize kAnswerRead = 3584;

// A memory stream over the body (a reference of its own) that gives at most
// kAnswerRead bytes a read.
GInputStream* answer_stream_new(GBytes* body);

// --- The crash on a Blob body. Check again at WebKitGTK 2.52.
//
// WebKitGTK hands over the body of a request whose page sent a Blob, a File
// or a FormData holding one by resolving the blob in this process, which has
// no registry of blobs: webkit_uri_scheme_request_get_http_body then reads
// through a null pointer, and the program ended (seen on 2.50 with each of
// those bodies, and in bench/scheme_road.c). Nothing the request shows
// beforehand tells such a body apart (its method and headers are a byte
// array's, and neither states a length), so the body is asked for under a
// guard: a fault of this thread inside that call comes back here, and the
// call is refused. Any other fault meets the handler there was before.
// native/tests/window/bridge.test.mjs ("whatever body a page script sends to
// the call path ...") posts every kind of body and checks the program lives.
//
// The request's body as WebKit gives it (none for an empty one), or nothing
// when WebKit could not give it.
std::optional<GInputStream*> guarded_http_body(WebKitURISchemeRequest* request);

// --- A web process that ends as it starts. Check again at WebKitGTK 2.52.
//
// WebKit's process launcher ends the program (a fatal g_error starting
// "readPIDFromPeer") when a process it started ends before it has said its
// process id: a web process killed in its first tenth of a second or so. No
// setting turns that off, and nothing can return into WebKit after it (the
// message is followed by an endless loop); the program starts itself again
// instead, as a restart does, and its page comes back as after a reload,
// offering its recovery copy. Starts that keep failing so are given up after
// a few. native/tests/window/page_ends.test.mjs ("a page whose process is
// killed as it starts comes back ...") kills the web process as it starts.
//
// Installs GLib's default log handler, which calls start_again(data) (which
// does not return) on that message; page_started() says a page has loaded,
// so that a later failed start counts from nothing.
void start_again_when_launch_fails(void (*start_again)(void* data), void* data);
void page_started();

// --- Undo and redo in text fields. Check again at WebKitGTK 2.52.
//
// WebKitGTK leaves undo and redo of text fields to the application (other
// web views do them themselves): on 2.50 Ctrl+Z in an input did nothing.
// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, for a key press the page left
// alone (the chapter editor keeps its own history and takes them).
// native/tests/window/editor.test.mjs ("Ctrl+Z undoes and Ctrl+Shift+Z or
// Ctrl+Y redoes typing in the text fields ...") types and undoes in the
// real window.
//
// Whether the key press was one of these, carried out on the view.
bool undo_or_redo_key(WebKitWebView* view, const GdkEventKey* event);

}  // namespace kshell::workaround
