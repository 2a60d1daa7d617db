/*
 * Fetches one address into memory through libcurl, calling it by pointers looked up at run time
 * instead of linked symbols. http_get gets the table of pointers from curl_library, checks the
 * address with that same table, then runs one blocking transfer. The callbacks for received data
 * and for progress share a Transfer on http_get's stack. They stop the transfer through their
 * return value, and http_get works out the error text once curl has returned.
 */
#include "plugins/download.hpp"

// Only curl's types and constants: the library itself is opened by the first
// download (on the updater's worker), so that neither it nor the TLS,
// directory and SSH libraries it brings load with the program.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace kshell::detail {

// The functions of libcurl the downloads call, found in the library by name.
// clang-format off
#define KSHELL_CURL_FUNCTIONS(X) \
  X(global_init) X(easy_init) X(easy_setopt) X(easy_perform) X(easy_getinfo) X(easy_cleanup) X(easy_strerror) \
  X(url) X(url_set) X(url_get) X(url_cleanup) X(free)
// clang-format on

struct CurlLibrary {
// decltype takes only the type from curl's header, so each pointer has the exact signature without
// a reference that would need linking.
#define KSHELL_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  KSHELL_CURL_FUNCTIONS(KSHELL_CURL_MEMBER)
#undef KSHELL_CURL_MEMBER
};

const CurlLibrary* open_curl(const char* file, std::string& error) {
  // With RTLD_NOW an unresolved symbol fails here, with a message, instead of at a later call.
  void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = std::string("downloads need the library ") + file + ", which cannot be loaded" +
            (why ? std::string(": ") + why : "");
    return nullptr;
  }
  auto lib = std::make_unique<CurlLibrary>();
  std::string missing;
// The search goes on after a missing name, so the error lists them all, as in "curl_url,
// curl_free".
#define KSHELL_CURL_FIND(name)                                                       \
  lib->name = reinterpret_cast<decltype(lib->name)>(::dlsym(handle, "curl_" #name)); \
  if (!lib->name) missing += (missing.empty() ? "curl_" : ", curl_") + std::string(#name);
  KSHELL_CURL_FUNCTIONS(KSHELL_CURL_FIND)
#undef KSHELL_CURL_FIND
  if (!missing.empty()) {
    ::dlclose(handle);
    error = std::string("the download library ") + file + " lacks " + missing;
    return nullptr;
  }
  if (CURLcode rc = lib->global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    // The handle stays open: a library that started part of itself is not unloaded.
    error = std::string("the download library ") + file + " cannot start: " + lib->easy_strerror(rc);
    return nullptr;
  }
  return lib.release();  // open for the rest of the process
}

namespace {

// The process's one copy of libcurl, opened by the first download that needs it.
const CurlLibrary* curl_library(std::string& error) {
  static std::once_flag once;
  static const CurlLibrary* lib;
  static std::string failure;
  // A failure is remembered like a success: later downloads get the same text and the library is
  // not tried again.
  std::call_once(once, [] { lib = open_curl(KSHELL_CURL_LIBRARY, failure); });
  if (!lib) error = failure;
  return lib;
}

bool allowed_with(const CurlLibrary& c, const std::string& url) {
  CURLU* u = c.url();
  bool ok = false;
  if (u && c.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr;
    if (c.url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        c.url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      std::string s = scheme, h = host;
      ok = s == "https" || (s == "http" && (h == "127.0.0.1" || h == "localhost" || h == "[::1]"));
    }
    c.free(scheme);
    c.free(host);
  }
  c.url_cleanup(u);
  return ok;
}

}  // namespace

bool download_allowed(const std::string& url) {
  std::string error;
  const CurlLibrary* c = curl_library(error);
  return c && allowed_with(*c, url);
}

namespace {

struct Transfer {
  std::string* body;
  std::size_t cap;
  bool too_large = false;
  const std::atomic<bool>* cancel;
  ProgressFn progress;
  std::uint64_t reported = 0;
  CURL* curl;
};

}  // namespace

HttpResult http_get(const std::string& url, std::size_t cap, const std::atomic<bool>& cancel, const std::string& agent,
                    ProgressFn progress) {
  HttpResult result;
  const CurlLibrary* lib = curl_library(result.error);
  if (!lib) return result;
  const CurlLibrary& c = *lib;
  if (!allowed_with(c, url)) {
    result.error = "refusing to fetch an update over an insecure address: " + url;
    return result;
  }
  CURL* curl = c.easy_init();
  if (!curl) {
    result.error = "cannot start a download";
    return result;
  }
  // The values follow the order of Transfer's members; moving a member means moving its value
  // here.
  Transfer t{&result.body, cap, false, &cancel, std::move(progress), 0, curl};
  char errbuf[CURL_ERROR_SIZE] = {0};
  c.easy_setopt(curl, CURLOPT_URL, url.c_str());
  c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // allowed_with sees only the first address. Limiting redirects to https keeps a redirect from
  // leading to plain http on another host.
  c.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  c.easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  c.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Less than one byte a second for 60 seconds ends the transfer. There is no limit on the total
  // time, so a slow but moving download may finish.
  c.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  c.easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  // curl keeps this pointer instead of copying the text, so errbuf must outlive the handle.
  c.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  c.easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  c.easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* user) -> size_t {
        auto* t = static_cast<Transfer*>(user);
        size_t len = size * n;
        // Checked before appending, so the body never exceeds cap: with a cap of 100 and 90 bytes
        // held, 10 more fit and 11 end the transfer. Returning 0 for a non-empty block makes curl
        // stop with a write error.
        if (t->body->size() + len > t->cap) {
          t->too_large = true;
          return 0;
        }
        t->body->append(data, len);
        return len;
      });
  // curl leaves progress calls off by default; without this the cancel flag would not be looked at
  // during the transfer.
  c.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  c.easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  c.easy_setopt(
      curl, CURLOPT_XFERINFOFUNCTION, +[](void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) -> int {
        auto* t = static_cast<Transfer*>(user);
        if (t->cancel->load()) return 1;
        if (t->progress && now > 0) {
          auto done = static_cast<std::uint64_t>(now);
          std::optional<std::uint64_t> all;
          if (total > 0) all = static_cast<std::uint64_t>(total);
          // Reported in steps: every 1% of a known size, every 256 KiB otherwise.
          std::uint64_t step = all ? std::max<std::uint64_t>(*all / 100, 1) : 256 * 1024;
          // The second condition catches the end of a known size: with 1050 bytes the step is 10,
          // and going from 1045 to 1050 is too small a step but is still reported.
          if (done - t->reported >= step || (all && done == *all && t->reported != done)) {
            t->reported = done;
            t->progress(done, all);
          }
        }
        return 0;
      });
  CURLcode rc = c.easy_perform(curl);
  // An HTTP error such as 404 still counts as a completed transfer, so callers must look at status
  // as well as error.
  c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_off_t length = -1;
  c.easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  c.easy_cleanup(curl);
  if (rc == CURLE_OK && t.progress && t.reported != result.body.size()) {
    std::optional<std::uint64_t> total;
    if (length >= 0) total = static_cast<std::uint64_t>(length);
    t.progress(result.body.size(), total);  // the last step
  }
  // Stopping from a callback also makes rc an error, so the two specific reasons are tested before
  // curl's general text.
  if (t.too_large)
    result.error = "the update server sent more than expected";
  else if (cancel.load())
    result.error = "the download was cancelled";
  else if (rc != CURLE_OK)
    result.error = errbuf[0] ? errbuf : c.easy_strerror(rc);
  return result;
}

}  // namespace kshell::detail
