/* Loaded with LD_PRELOAD into a WebKitGTK program by the start-up benchmark:
 * notes the wall clock in milliseconds at each step of the start-up, one
 * line "step milliseconds" each, in the file named by FIRST_ANSWER_FILE:
 *   libraries  the C library starts the program (every library is loaded,
 *              relocated and initialised)
 *   main       main() is entered (the program's own initialisers have run)
 *   toolkit    GTK is initialised
 *   load       the web view is asked to load the page
 *   html       the first request of the page's scheme is answered (the HTML)
 *   answer     the page's first call is answered (a script-message reply, or
 *              a request to a call path "/ipc/" of the page's scheme); always
 *              the last line
 *
 * FIRST_ANSWER_PROGRAM, when set, names the executable whose process notes;
 * the shim can then be preloaded into a whole script (built without linking
 * WebKitGTK, so that the script's other programs load nothing more).
 *
 *   cc -shared -fPIC first_answer_shim.c -o first_answer_shim.so -ldl $(pkg-config --cflags webkit2gtk-4.1)
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static void note(const char* step) {
  const char* file = getenv("FIRST_ANSWER_FILE");
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  FILE* f = file ? fopen(file, "a") : NULL;
  if (!f) return;
  fprintf(f, "%s %.3f\n", step, ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
  fclose(f);
}

static void once(int* done, const char* step) {
  if (*done) return;
  *done = 1;
  note(step);
}

static int answered, served, loading, toolkit;

/* Only the program itself: the shim is also inherited by the helpers it starts. */
static int (*real_main)(int, char**, char**);
static int wrapped_main(int argc, char** argv, char** env) {
  note("main");
  return real_main(argc, argv, env);
}

/* Whether this process runs the executable at `path`. */
static int runs_program(const char* path) {
  char self[4096], wanted[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n < 0 || !realpath(path, wanted)) return 0;
  self[n] = 0;
  return strcmp(self, wanted) == 0;
}

int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
  int (*next)(int (*)(int, char**, char**), int, char**, void (*)(void), void (*)(void), void (*)(void), void*) =
      dlsym(RTLD_NEXT, "__libc_start_main");
  /* With FIRST_ANSWER_PROGRAM, the program may be started by other programs
   * (a script that builds it first, say): the first process that runs it
   * notes, and those before it leave the environment as it is. */
  const char* program = getenv("FIRST_ANSWER_PROGRAM");
  if (!getenv("FIRST_ANSWER_NOTED")) {
    if (!program || runs_program(program)) {
      setenv("FIRST_ANSWER_NOTED", "1", 1);
      note("libraries");
      real_main = main;
      main = wrapped_main;
    }
  } else {
    unsetenv("FIRST_ANSWER_FILE");
  }
  return next(main, argc, argv, init, fini, rtld_fini, stack_end);
}

gboolean gtk_init_check(int* argc, char*** argv) {
  static gboolean (*next)(int*, char***);
  if (!next) next = dlsym(RTLD_NEXT, "gtk_init_check");
  gboolean ok = next(argc, argv);
  once(&toolkit, "toolkit");
  return ok;
}

void gtk_init(int* argc, char*** argv) {
  static void (*next)(int*, char***);
  if (!next) next = dlsym(RTLD_NEXT, "gtk_init");
  next(argc, argv);
  once(&toolkit, "toolkit");
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static void (*next)(WebKitWebView*, const gchar*);
  if (!next) next = dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  once(&loading, "load");
  next(view, uri);
}

void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
  static void (*next)(WebKitScriptMessageReply*, JSCValue*);
  if (!next) next = dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value");
  next(reply, value);
  once(&answered, "answer");
}

void webkit_uri_scheme_request_finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
                                      const gchar* type) {
  static void (*next)(WebKitURISchemeRequest*, GInputStream*, gint64, const gchar*);
  if (!next) next = dlsym(RTLD_NEXT, "webkit_uri_scheme_request_finish");
  next(request, stream, length, type);
  once(&served, "html");
}

void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                    WebKitURISchemeResponse* response) {
  static void (*next)(WebKitURISchemeRequest*, WebKitURISchemeResponse*);
  if (!next) next = dlsym(RTLD_NEXT, "webkit_uri_scheme_request_finish_with_response");
  const char* path = webkit_uri_scheme_request_get_path(request);
  int call = path && strncmp(path, "/ipc/", 5) == 0;
  next(request, response);
  if (call)
    once(&answered, "answer");
  else
    once(&served, "html");
}
