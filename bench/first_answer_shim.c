/* Loaded with LD_PRELOAD into a WebKitGTK program by the start-up benchmark:
 * when the program answers the page's first call (a script-message reply, or
 * a request to a call path "/ipc/" of the page's scheme), writes the wall
 * clock in milliseconds to the file named by FIRST_ANSWER_FILE.
 *
 *   cc -shared -fPIC first_answer_shim.c -o first_answer_shim.so -ldl $(pkg-config --cflags webkit2gtk-4.1)
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static int done;

static void mark(void) {
  if (done) return;
  done = 1;
  const char* file = getenv("FIRST_ANSWER_FILE");
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  FILE* f = file ? fopen(file, "w") : NULL;
  if (!f) return;
  fprintf(f, "%.3f\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
  fclose(f);
}

void webkit_script_message_reply_return_value(WebKitScriptMessageReply* reply, JSCValue* value) {
  static void (*next)(WebKitScriptMessageReply*, JSCValue*);
  if (!next) next = dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value");
  next(reply, value);
  mark();
}

void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request, WebKitURISchemeResponse* response) {
  static void (*next)(WebKitURISchemeRequest*, WebKitURISchemeResponse*);
  if (!next) next = dlsym(RTLD_NEXT, "webkit_uri_scheme_request_finish_with_response");
  const char* path = webkit_uri_scheme_request_get_path(request);
  int call = path && strncmp(path, "/ipc/", 5) == 0;
  next(request, response);
  if (call) mark();
}
