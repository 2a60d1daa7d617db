#pragma once
// Downloads of the updater over libcurl: https everywhere, plain http only
// to this machine (local testing), with a size limit, cancelling and
// progress in steps. The program does not link libcurl: the first download
// opens it (KSHELL_CURL_LIBRARY, the file the build found), and every
// download says so when it cannot.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kshell::detail {

struct CurlLibrary;

// Opens libcurl from this file, finds the functions the downloads call and
// starts it; null, with the reason in error, when it cannot. What it opens
// stays open for the rest of the process.
const CurlLibrary* open_curl(const char* file, std::string& error);

// Whether an address may be fetched: https, or http to this machine.
bool download_allowed(const std::string& url);

struct HttpResult {
  long status = 0;
  std::string body;
  std::string error;  // empty when the transfer completed
};

using ProgressFn = std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;

// GETs the address, following https redirects; a body over cap bytes, a set
// cancel flag or a transfer error ends it with an error text. Progress is
// reported every 1% of a known size (every 256 KiB otherwise) and at the end.
HttpResult http_get(const std::string& url, std::size_t cap, const std::atomic<bool>& cancel, const std::string& agent,
                    ProgressFn progress = {});

}  // namespace kshell::detail
