#include "plugins/download.hpp"

#include <curl/curl.h>

#include <algorithm>

namespace kshell::detail {

void prepare_downloads() { curl_global_init(CURL_GLOBAL_DEFAULT); }

bool download_allowed(const std::string& url) {
  CURLU* u = curl_url();
  bool ok = false;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      std::string s = scheme, h = host;
      ok = s == "https" || (s == "http" && (h == "127.0.0.1" || h == "localhost" || h == "[::1]"));
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return ok;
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
  if (!download_allowed(url)) {
    result.error = "refusing to fetch an update over an insecure address: " + url;
    return result;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "cannot start a download";
    return result;
  }
  Transfer t{&result.body, cap, false, &cancel, std::move(progress), 0, curl};
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* user) -> size_t {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    if (t->body->size() + len > t->cap) {
      t->too_large = true;
      return 0;
    }
    t->body->append(data, len);
    return len;
  });
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION,
                   +[](void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) -> int {
                     auto* t = static_cast<Transfer*>(user);
                     if (t->cancel->load()) return 1;
                     if (t->progress && now > 0) {
                       auto done = static_cast<std::uint64_t>(now);
                       std::optional<std::uint64_t> all;
                       if (total > 0) all = static_cast<std::uint64_t>(total);
                       // Reported in steps: every 1% of a known size, every 256 KiB otherwise.
                       std::uint64_t step = all ? std::max<std::uint64_t>(*all / 100, 1) : 256 * 1024;
                       if (done - t->reported >= step || (all && done == *all && t->reported != done)) {
                         t->reported = done;
                         t->progress(done, all);
                       }
                     }
                     return 0;
                   });
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_off_t length = -1;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  curl_easy_cleanup(curl);
  if (rc == CURLE_OK && t.progress && t.reported != result.body.size()) {
    std::optional<std::uint64_t> total;
    if (length >= 0) total = static_cast<std::uint64_t>(length);
    t.progress(result.body.size(), total);  // the last step
  }
  if (t.too_large) result.error = "the update server sent more than expected";
  else if (cancel.load()) result.error = "the download was cancelled";
  else if (rc != CURLE_OK) result.error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  return result;
}

}  // namespace kshell::detail
