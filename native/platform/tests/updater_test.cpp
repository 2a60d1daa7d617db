// The updater against a loopback HTTP server, with a key pair made here (the
// secret key exists only inside this test process).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "fake_app.hpp"
#include "kshell/plugins.hpp"
#include "plugins/download.hpp"
#include "plugins/minisign.hpp"
#include "plugins/updater.hpp"

using namespace kshell_test;
namespace up = kshell::detail::updater;

namespace {

// The encoded length from libsodium counts a terminating NUL: 3 bytes give 5, of which 4 are text.
// The buffer needs that room for the call, and the last character is dropped afterwards.
std::string b64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A minisign key pair in the files' text forms.
struct TestKey {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  // The 8 bytes a signature carries to say which key made it. They are not derived from the key,
  // so two keys can be given the same id.
  std::string id;

  explicit TestKey(std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08") : id(std::move(key_id)) {
    // sodium_init answers 0 the first time, 1 when it has already run and -1 on failure, so
    // anything from 0 up is good. It has to come before the key pair is made.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  // The encoded line holds the 2-byte algorithm, the 8-byte id and the 32-byte key, 42 bytes in
  // all.
  std::string public_file() const {
    return "untrusted comment: minisign public key 0807060504030201\n" +
           b64("Ed" + id + std::string(reinterpret_cast<const char*>(pk), sizeof pk)) + "\n";
  }
  // Builds the four lines of a signature file. With `prehashed` the key signs a 64-byte BLAKE2b
  // hash of the data and the tag is `ED`; without it the key signs the data itself and the tag is
  // `Ed`. The verifier picks its method by that tag, so tag and signed message must change
  // together.
  std::string sign(std::string_view data, bool prehashed = true,
                   std::string trusted = "timestamp:1700000000\tfile:app") const {
    std::string message(data);
    if (prehashed) {
      unsigned char h[crypto_generichash_BYTES_MAX];
      crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
      message.assign(reinterpret_cast<const char*>(h), sizeof h);
    }
    unsigned char sig[crypto_sign_BYTES], global[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    std::string sig_s(reinterpret_cast<const char*>(sig), sizeof sig);
    // The second signature covers the first one followed by the trusted comment, which ties the
    // comment to this very signature: neither can be swapped without the other.
    std::string signed_comment = sig_s + trusted;
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                         signed_comment.size(), sk);
    return "untrusted comment: signature from minisign secret key\n" + b64((prehashed ? "ED" : "Ed") + id + sig_s) +
           "\ntrusted comment: " + trusted + "\n" +
           b64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
  }
};

// A one-request-per-connection HTTP server on 127.0.0.1 serving fixed answers.
class LoopbackServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };

  LoopbackServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, so test runs do not collide. The number is read
    // back with getsockname once the socket is bound.
    addr.sin_port = 0;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket is listening and the port is known, because serve() uses the
    // socket at once.
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    // On Linux, shutting down a listening socket makes a waiting accept4 fail, and serve() returns
    // on that failure. Without it the thread would wait for a connection that never comes and the
    // join would hang.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // May be called while the server runs: the lock guards the table against serve(), and a new
  // reply for a path replaces the old one from the next request on.
  void set(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Handles one connection at a time, on the server's own thread. It reads up to the blank line
  // that ends the headers and no further, which is enough for requests without a body.
  void serve() {
    while (!stop_) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, n);
      }
      std::string path;
      // Takes the text between the first two spaces: in `GET /update HTTP/1.1` they stand at 3 and
      // 11, so 7 characters from position 4 give `/update`.
      if (auto sp = req.find(' '); sp != std::string::npos) path = req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
      Reply reply{404, "not found"};
      {
        // Held only to note the request and copy the reply; the sending happens outside the lock,
        // so a slow client does not block set() or requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
        if (auto it = replies_.find(path); it != replies_.end()) reply = it->second;
      }
      std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nConnection: close\r\n";
      // A 204 has no body in HTTP, so both the length and the body are left out for it.
      if (reply.status != 204) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
      std::string out = head + "\r\n" + (reply.status == 204 ? "" : reply.body);
      // send may take only part of a large body, so the loop goes on from what was accepted.
      // MSG_NOSIGNAL turns a client that hung up into an error return; a SIGPIPE would end the
      // whole test process.
      for (size_t sent = 0; sent < out.size();) {
        ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it on one thread while serve() reads it on another.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requests_;
};

}  // namespace

TEST(Minisign, AcceptsOnlyGoodSignaturesOfTheKey) {
  TestKey key, other, same_id_other_key;
  const std::string data = "the new program\x00\x01\x02";
  // The verifier answers nothing when the signature holds and a reason when it does not.
  EXPECT_EQ(kshell::detail::verify_minisign(key.public_file(), key.sign(data, true), data), std::nullopt)
      << "prehashed ED";
  EXPECT_EQ(kshell::detail::verify_minisign(key.public_file(), key.sign(data, false), data), std::nullopt)
      << "legacy Ed";

  std::string tampered = data;
  // Flips one bit, turning the first letter from `t` into `u`; the length stays the same.
  tampered[0] ^= 1;
  EXPECT_EQ(kshell::detail::verify_minisign(key.public_file(), key.sign(data), tampered),
            "the signature does not match the file");
  EXPECT_EQ(kshell::detail::verify_minisign(key.public_file(), key.sign(data, false), tampered),
            "the signature does not match the file");

  // Its id differs from the key's, so the refusal comes from the id. `same_id_other_key` below
  // passes that comparison and must fail in the signature itself.
  TestKey foreign("\x09\x09\x09\x09\x09\x09\x09\x09");
  EXPECT_EQ(kshell::detail::verify_minisign(key.public_file(), foreign.sign(data), data),
            "the signature was made with another key");
  EXPECT_EQ(kshell::detail::verify_minisign(key.public_file(), same_id_other_key.sign(data), data),
            "the signature does not match the file");

  // The trusted comment is signed too.
  std::string sig = key.sign(data);
  std::string forged = sig;
  // Both stamps are 20 characters long, so nothing else in the text moves. The signature over the
  // data is still good, which leaves the second signature as the one that catches the change.
  forged.replace(forged.find("timestamp:1700000000"), 20, "timestamp:1900000000");
  EXPECT_EQ(kshell::detail::verify_minisign(key.public_file(), forged, data),
            "the trusted comment of the signature does not verify");

  // Broken texts.
  EXPECT_TRUE(kshell::detail::verify_minisign("nonsense", sig, data).has_value());
  EXPECT_TRUE(kshell::detail::verify_minisign(key.public_file(), "nonsense", data).has_value());
  std::string wrong_alg = sig;
  // Two bytes of tag, 8 of id and 64 of filler make 74, as in a real signature, so the encoded
  // line is exactly as long as the one it replaces. The right id keeps the algorithm as the thing
  // refused.
  std::string line = b64("Ex" + key.id + std::string(64, 'x'));
  wrong_alg.replace(wrong_alg.find('\n') + 1, line.size(), line);
  EXPECT_EQ(kshell::detail::verify_minisign(key.public_file(), wrong_alg, data),
            "the signature uses an unknown algorithm");
  // Windows line ends are fine.
  std::string crlf;
  for (char c : sig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(kshell::detail::verify_minisign(key.public_file(), crlf, data), std::nullopt);

  // What the signer vouched for besides the bytes comes back once it verified.
  std::string comment = "left alone";
  // The forged comment must not reach the caller: the output is written only after everything has
  // verified, and a refusal leaves it as it was.
  EXPECT_TRUE(kshell::detail::verify_minisign(key.public_file(), forged, data, &comment));
  EXPECT_EQ(comment, "left alone");
  EXPECT_EQ(kshell::detail::verify_minisign(key.public_file(), key.sign(data, true, "version:1.10.0"), data, &comment),
            std::nullopt);
  EXPECT_EQ(comment, "version:1.10.0");
}

TEST(Minisign, ReadsTheRepositorysTestKey) {
  // The key file the build carries decodes as a minisign public key (its
  // secret half is not in the repository, so nothing it signs can be made here).
  const fs::path file = fs::path(KSHELL_SOURCE_DIR) / ".." / "keys" / "updater-test.pub";
  if (!fs::exists(file)) GTEST_SKIP() << "no key file in this tree";
  TestKey key;
  auto verdict = kshell::detail::verify_minisign(read_all(file), key.sign("x"), "x");
  // This verdict needs an id to compare, so getting it proves that the key file was decoded. A
  // file that could not be read as a key would give another reason.
  EXPECT_EQ(verdict, "the signature was made with another key");
}

// The program does not link libcurl: the downloads open it, and say which
// library they need when it cannot be opened or is not libcurl.
TEST(Downloads, OpenTheLibraryOrSayWhyNot) {
  struct Case {
    const char* file;
    // Compared as the beginning of the message; what follows it, such as the loader's own words,
    // is not checked.
    const char* error;  // empty: opens
  } cases[] = {
      {"libkestrelon-no-such-library.so.4",
       "downloads need the library libkestrelon-no-such-library.so.4, which cannot be loaded: "},
      {"libz.so.1", "the download library libz.so.1 lacks curl_global_init, curl_easy_init"},
      {KSHELL_CURL_LIBRARY, ""},
  };
  for (const auto& c : cases) {
    std::string error;
    const kshell::detail::CurlLibrary* lib = kshell::detail::open_curl(c.file, error);
    // An empty text marks the case that must open. The remaining cases must give no library and a
    // reason.
    if (!*c.error) {
      EXPECT_NE(lib, nullptr) << error;
      EXPECT_EQ(error, "");
      continue;
    }
    EXPECT_EQ(lib, nullptr) << c.file;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(Updater, VersionsAndEndpoints) {
  // `order` is 1 when `a` is newer, -1 when it is older and 0 when they rank the same. Number
  // parts compare as numbers, so 1.10.0 is above 1.9.0 and beta.2 below beta.11. A prerelease
  // ranks below its release, a numeric part below a word, and build data after `+` does not count.
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"1.10.0", "1.9.0", 1},
      {"1.9.0", "1.9.0", 0},
      {"v1.9.1", "1.9.0", 1},
      {"1.9.0-beta", "1.9.0", -1},
      {"1.9.0-beta.2", "1.9.0-beta.11", -1},
      {"1.9.0-alpha", "1.9.0-beta", -1},
      {"1.9.0-1", "1.9.0-alpha", -1},
      {"2.0.0+build.5", "2.0.0", 0},
      {"0.9.9", "1.0.0", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(up::compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  // Nothing is answered, rather than some order, when a version lacks three numeric parts or has a
  // hyphen with nothing after it.
  for (const char* bad : {"1.9", "1.9.x", "", "1.9.0-", "1..0"})
    EXPECT_EQ(up::compare_versions(bad, "1.0.0"), std::nullopt) << bad;
  EXPECT_EQ(up::fill_endpoint("https://u.example/update/q/k/{{target}}-{{arch}}/{{current_version}}", "linux", "x86_64",
                              "1.9.0"),
            "https://u.example/update/q/k/linux-x86_64/1.9.0");
}

namespace {

// Sets up a running program at version 1.9.0, its file on disk, and a server that can offer it an
// update. `updater` is declared after the application and the server, so it is destroyed before
// them.
struct UpdaterFixture : ::testing::Test {
  TempDir dir;
  TestKey key;
  LoopbackServer server;
  FakeApp app{dir.path()};
  fs::path target = dir.path() / "bin" / "kestrelon";
  std::unique_ptr<kshell::Plugin> updater;
  const std::string platform = up::target_name() + "-" + up::arch_name();
  // The first byte is a literal of its own because a hex escape takes every hex digit that
  // follows, and the `E` of `ELF` is one. The length, 300,017 bytes, makes the download too large
  // for a single small read.
  const std::string release = std::string(
                                  "\x7F"
                                  "ELF new program ") +
                              std::string(300000, 'n');

  void SetUp() override {
    fs::create_directories(target.parent_path());
    write_all(target, "old program");
    ::chmod(target.c_str(), 0755);
    // The address keeps its placeholders, which the updater fills in at each check;
    // manifest_path() spells out the result the server has to expect.
    configure({server.base() + "/update/{{target}}-{{arch}}/{{current_version}}"});
    updater = up::make_updater(target);
  }
  // The public key is the whole two-line key file encoded once more, not just its key line. Tests
  // call this again after the updater exists, and the next check uses the new values.
  void configure(std::vector<std::string> endpoints) {
    app.mutable_context().plugins = {{"updater", {{"endpoints", endpoints}, {"pubkey", b64(key.public_file())}}}};
  }
  std::string manifest_path() const { return "/update/" + platform + "/1.9.0"; }
  // Publishes a manifest at the path the updater asks for. It takes version and signature as
  // given, so a test can pair a version with a signature made for another one. The signature text
  // is encoded whole, like the public key.
  void offer(const std::string& version, const std::string& signature) {
    json m = {{"version", version},
              {"notes", "Novidades"},
              {"pub_date", "2026-01-02T03:04:05Z"},
              {"url", server.base() + "/download/kestrelon"},
              {"signature", b64(signature)}};
    server.set(manifest_path(), {200, m.dump()});
  }
  // The answer arrives through work posted to the main thread, so the test has to run that work
  // itself until the call is done; simply waiting would never end.
  std::shared_ptr<Answer> run(const std::string& op) {
    auto a = call(*updater, app, op);
    EXPECT_TRUE(app.pump_until([&] { return a->done(); }));
    return a;
  }
  // A release signed as the README says: the trusted comment names its version and target.
  std::string signed_as(const std::string& bytes, const std::string& version, bool prehashed = true) const {
    return key.sign(bytes, prehashed, "version:" + version + " target:" + platform);
  }
};

}  // namespace

TEST_F(UpdaterFixture, InstallsASignedRelease) {
  server.set("/download/kestrelon", {200, release});
  offer("1.10.0", signed_as(release, "1.10.0"));

  auto info = run("check");
  ASSERT_TRUE(info->value.has_value()) << info->error.value_or("");
  EXPECT_EQ(info->json_value(), json({{"version", "1.10.0"},
                                      {"currentVersion", "1.9.0"},
                                      {"body", "Novidades"},
                                      {"date", "2026-01-02T03:04:05Z"}}));
  EXPECT_EQ(server.requests().at(0), manifest_path()) << "target, arch and version are filled in";

  auto done = run("download_and_install");
  // Success without a result is the JSON text `null`, which differs from an absent value, the sign
  // of a failure.
  ASSERT_EQ(done->value, "null") << done->error.value_or("");
  EXPECT_EQ(read_all(target), release);
  struct stat st {};
  ::stat(target.c_str(), &st);
  // The replacement has to take over the old file's mode, or the program could not be started
  // again.
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "still executable";

  ASSERT_FALSE(app.events.empty());
  for (auto& [name, payload] : app.events) EXPECT_EQ(name, "kestrelon://update-progress");
  // The last report must show the full size as both numbers, so that a progress bar ends at its
  // end.
  EXPECT_EQ(app.events.back().second, json({{"downloaded", release.size()}, {"total", release.size()}}));
  // Installing uses up the offer: another install needs another check.
  EXPECT_EQ(run("download_and_install")->error, "no update is available; check for one first");
}

TEST_F(UpdaterFixture, RefusesATamperedRelease) {
  std::string tampered = release;
  // Position 100 lies in the filler after the 17-byte head, so size and header still match and
  // only the signature can tell the difference.
  tampered[100] = 'X';
  server.set("/download/kestrelon", {200, tampered});
  offer("1.10.0", signed_as(release, "1.10.0"));
  ASSERT_TRUE(run("check")->value.has_value());
  auto done = run("download_and_install");
  EXPECT_EQ(done->error, "the update's signature does not verify: the signature does not match the file");
  EXPECT_EQ(read_all(target), "old program");
  // The folder holds the old program and nothing else: a refused download leaves no partial file
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(UpdaterFixture, RefusesASignatureOfAnotherKey) {
  // Made with the default id, so it passes for the right key by id and is refused on the signature
  // itself.
  TestKey stranger;
  server.set("/download/kestrelon", {200, release});
  offer("1.10.0", stranger.sign(release, true, "version:1.10.0 target:" + platform));
  ASSERT_TRUE(run("check")->value.has_value());
  EXPECT_TRUE(run("download_and_install")->error->starts_with("the update's signature does not verify"));
  EXPECT_EQ(read_all(target), "old program");
}

// An old build, genuinely signed when it was released, offered again under a
// newer version: its signature names the version it was made for.
TEST_F(UpdaterFixture, RefusesAReplayedOldBuild) {
  const std::string old_build = std::string(
                                    "\x7F"
                                    "ELF kestrelon 1.8.0 ") +
                                std::string(200000, 'o');
  server.set("/download/kestrelon", {200, old_build});
  // All three signatures are genuine and match the bytes. What is refused is their trusted
  // comment, which names an older version, names neither version nor target, or names another
  // platform.
  struct Case {
    std::string signature;
    std::string offered;
    std::string error;
  } cases[] = {
      {signed_as(old_build, "1.8.0"), "9.9.9",
       "the update's signature is for version 1.8.0, not for the offered 9.9.9"},
      {key.sign(old_build, true, "timestamp:1600000000\tfile:kestrelon"), "9.9.9",
       "the update's signature does not name the version and target it was made for"},
      {key.sign(old_build, true, "version:9.9.9 target:windows-x86_64"), "9.9.9",
       "the update's signature is for windows-x86_64, not for " + platform},
  };
  for (const auto& c : cases) {
    offer(c.offered, c.signature);
    // The check succeeds because it goes by the manifest's version; the signature is judged once
    // the download is asked for.
    ASSERT_EQ(run("check")->json_value()["version"], c.offered);
    EXPECT_EQ(run("download_and_install")->error, c.error);
    EXPECT_EQ(run("download")->error, c.error);
    // A refused download must not count as downloaded, or a separate install would put it in place
    // after all.
    EXPECT_EQ(run("install")->error, "the update has not been downloaded");
    EXPECT_EQ(read_all(target), "old program");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
  }
}

// The README's signing procedure with the real minisign tool: a key pair of
// its own, a release signed with the trusted comment, the same signature
// replayed for another version.
TEST_F(UpdaterFixture, AReleaseSignedWithTheMinisignToolAsTheReadmeSays) {
  if (std::system("minisign -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
  const fs::path keys = dir.path() / "keys";
  fs::create_directories(keys);
  const std::string pub = (keys / "kestrelon.pub").string(), sec = (keys / "kestrelon.key").string();
  const fs::path file = dir.path() / "kestrelon";
  write_all(file, release);
  // Signs the same file anew on each call, with the version in the trusted comment, and returns
  // the `.minisig` text the tool writes beside it.
  auto sign = [&](const std::string& version) {
    std::string cmd = "minisign -S -s '" + sec + "' -m '" + file.string() + "' -t 'version:" + version +
                      " target:" + platform + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return read_all(file.string() + ".minisig");
  };
  // `-W` makes a key without a password; otherwise the tool would wait for one to be typed.
  ASSERT_EQ(std::system(("minisign -G -W -p '" + pub + "' -s '" + sec + "' >/dev/null 2>&1").c_str()), 0);
  // Takes the place of the fixture's key, so from here on signed_as() would no longer verify.
  app.mutable_context().plugins["updater"]["pubkey"] = b64(read_all(pub));
  server.set("/download/kestrelon", {200, release});

  // A true signature for 1.10.0 under an offer of 9.9.9. The same release is accepted further down
  // once offer and signature agree.
  offer("9.9.9", sign("1.10.0"));
  ASSERT_TRUE(run("check")->value.has_value());
  EXPECT_EQ(run("download_and_install")->error,
            "the update's signature is for version 1.10.0, not for the offered 9.9.9");
  EXPECT_EQ(read_all(target), "old program");

  offer("1.10.0", sign("1.10.0"));
  ASSERT_TRUE(run("check")->value.has_value());
  ASSERT_EQ(run("download_and_install")->value, "null");
  EXPECT_EQ(read_all(target), release);
}

TEST(Updater, TheSignatureNamesANewerVersionForThisPlatform) {
  // An absent refusal means the comment is accepted. Fields may be parted by spaces or tabs and
  // stand among others, and a leading `v` does not matter. An empty version counts as none. A
  // signed version equal to the running one is refused, since it has to be newer, and a version
  // that differs from the offer is reported as such even if it is no version at all, like `one`.
  struct Case {
    const char* comment;
    const char* offered;
    std::optional<std::string> refusal;
  } cases[] = {
      {"version:1.10.0 target:linux-x86_64", "1.10.0", std::nullopt},
      {"timestamp:1700000000\tfile:kestrelon\tversion:1.10.0\ttarget:linux-x86_64", "1.10.0", std::nullopt},
      {"version:v1.10.0 target:linux-x86_64", "1.10.0", std::nullopt},
      {"version:1.10.0 target:linux-x86_64", "1.10.1",
       "the update's signature is for version 1.10.0, not for the offered 1.10.1"},
      {"version:1.9.0 target:linux-x86_64", "1.9.0",
       "the update's signed version 1.9.0 is not newer than the running 1.9.0"},
      {"version:1.8.0 target:linux-x86_64", "1.8.0",
       "the update's signed version 1.8.0 is not newer than the running 1.9.0"},
      {"version:1.10.0", "1.10.0", "the update's signature does not name the version and target it was made for"},
      {"target:linux-x86_64", "1.10.0", "the update's signature does not name the version and target it was made for"},
      {"version: target:linux-x86_64", "1.10.0",
       "the update's signature does not name the version and target it was made for"},
      {"version:1.10.0 target:linux-aarch64", "1.10.0",
       "the update's signature is for linux-aarch64, not for linux-x86_64"},
      {"version:one target:linux-x86_64", "1.10.0",
       "the update's signature is for version one, not for the offered 1.10.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(up::refuse_signed_for(c.comment, c.offered, "1.9.0", "linux-x86_64"), c.refusal) << c.comment;
}

TEST_F(UpdaterFixture, DownloadThenInstall) {
  server.set("/download/kestrelon", {200, release});
  // Signed the legacy way, without the hash, so that form is carried through a whole update too.
  offer("2.0.0", signed_as(release, "2.0.0", false));
  EXPECT_EQ(run("install")->error, "no update is available; check for one first");
  ASSERT_TRUE(run("check")->value.has_value());
  EXPECT_EQ(run("install")->error, "the update has not been downloaded");
  ASSERT_EQ(run("download")->value, "null");
  // Downloading alone leaves the program untouched; the file changes only at install.
  EXPECT_EQ(read_all(target), "old program");
  ASSERT_EQ(run("install")->value, "null");
  EXPECT_EQ(read_all(target), release);
}

TEST_F(UpdaterFixture, NothingNewerMeansNull) {
  // Three ways to have nothing new: no content from the server, the running version itself, and
  // 1.9.0-rc.1, which as a prerelease ranks below 1.9.0.
  server.set(manifest_path(), {204, ""});
  EXPECT_EQ(run("check")->value, "null");
  offer("1.9.0", key.sign(release));
  EXPECT_EQ(run("check")->value, "null");
  offer("1.9.0-rc.1", key.sign(release));
  EXPECT_EQ(run("check")->value, "null");
}

// Each check runs on a thread of its own. A finished thread that nobody
// joins keeps its stack mapped: a page checking again and again piled up
// 8 MB of address space a check.
TEST_F(UpdaterFixture, ChecksLeaveNoFinishedThreadsBehind) {
  server.set(manifest_path(), {204, ""});
  // Each line of this file is one mapping of the process, so the count of newlines is the number
  // of mappings.
  auto mappings = [] {
    std::ifstream maps("/proc/self/maps");
    return std::count(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>(), '\n');
  };
  // One check before the first count, so that what the process maps just once, such as libraries
  // loaded on demand, is already included.
  EXPECT_EQ(run("check")->value, "null");
  const auto before = mappings();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(run("check")->value, "null");
  // Unjoined, 100 threads would leave about 200 mappings, a stack and a guard page each. The limit
  // of 20 allows for ordinary changes of the heap and still catches that.
  EXPECT_LT(mappings() - before, 20) << "a stack and its guard page stay for every thread not joined";
}

TEST_F(UpdaterFixture, PlatformTablesAndFailures) {
  // The other manifest form: address and signature sit in a table under the platform's name
  // instead of at the top level.
  json m = {{"version", "1.10.0"},
            {"platforms",
             {{platform,
               {{"url", server.base() + "/download/kestrelon"}, {"signature", b64(signed_as(release, "1.10.0"))}}}}}};
  server.set(manifest_path(), {200, m.dump()});
  server.set("/download/kestrelon", {200, release});
  ASSERT_EQ(run("check")->json_value()["version"], "1.10.0");
  ASSERT_EQ(run("download_and_install")->value, "null");
  EXPECT_EQ(read_all(target), release);

  json other = {{"version", "1.10.0"}, {"platforms", {{"windows-x86_64", {{"url", "x"}, {"signature", "eA=="}}}}}};
  server.set(manifest_path(), {200, other.dump()});
  // A newer version without an entry for this platform is an error and not a null, which would
  // read as being up to date.
  EXPECT_EQ(run("check")->error, "the update has no download for " + platform);
  server.set(manifest_path(), {500, "oops"});
  EXPECT_EQ(run("check")->error, "the update server answered status 500");
  server.set(manifest_path(), {200, "not json"});
  EXPECT_EQ(run("check")->error, "the update server's answer is not a JSON object");

  // The first endpoint that answers wins.
  configure(
      {server.base() + "/down/{{current_version}}", server.base() + "/update/{{target}}-{{arch}}/{{current_version}}"});
  // The server has no reply for `/down/1.9.0` and answers 404, so the updater has to move on to
  // the second address, where this offer is.
  offer("1.10.0", signed_as(release, "1.10.0"));
  EXPECT_EQ(run("check")->json_value()["version"], "1.10.0");

  // Plain http is refused beyond this machine.
  configure({"http://updates.example.com/{{current_version}}"});
  // The message shows the address with its version filled in. The loopback server is plain http as
  // well and is accepted, so the rule turns on the host.
  EXPECT_EQ(run("check")->error,
            "refusing to fetch an update over an insecure address: http://updates.example.com/1.9.0");
  app.mutable_context().plugins = json::object();
  EXPECT_EQ(run("check")->error, "the updater is not configured");
}

namespace {

// An application whose post() returns only once the main thread has run and
// dropped the work posted, so that a worker always finishes after it.
class WorkerFinishesLast : public FakeApp {
 public:
  using FakeApp::FakeApp;
  // The worker is held here after queuing its work, still owning whatever it captured. If that
  // included a reference to the answer, the reference would outlive the main thread's and the
  // answer would end on the wrong thread.
  void post(std::function<void()> fn) override {
    FakeApp::post(std::move(fn));
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return main_done_; });
  }
  // Sets the flag under the lock, so a worker about to wait cannot miss it. The flag stays set,
  // and later posts return at once.
  void main_done() {
    std::lock_guard lock(mutex_);
    main_done_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool main_done_ = false;
};

// Notes the thread it is destroyed on.
struct NotesItsEnd : Answer {
  // Points into the test, because the place that receives the thread's id has to outlive the
  // answer that writes it.
  std::thread::id* ended_on;
  std::shared_ptr<bool> answered;
  NotesItsEnd(std::thread::id* e, std::shared_ptr<bool> a) : ended_on(e), answered(std::move(a)) {}
  void resolve_json(std::string text) override {
    *answered = true;
    Answer::resolve_json(std::move(text));
  }
  void reject(std::string text) override {
    *answered = true;
    Answer::reject(std::move(text));
  }
  ~NotesItsEnd() override { *ended_on = std::this_thread::get_id(); }
};

}  // namespace

// A responder releases the web view's reply, which may only be touched on
// the main thread: the last reference to it must never be a worker's.
TEST(Updater, TheCallsAnswerIsReleasedOnTheMainThread) {
  // 204 ends in a resolved answer and 500 in a rejected one, so both ways out of the worker are
  // covered.
  for (int status : {204, 500}) {
    TempDir dir;
    TestKey key;
    LoopbackServer server;
    server.set("/update", {status, ""});
    WorkerFinishesLast app{dir.path()};
    app.mutable_context().plugins = {
        {"updater", {{"endpoints", {server.base() + "/update"}}, {"pubkey", b64(key.public_file())}}}};
    auto updater = up::make_updater(dir.path() / "kestrelon");

    std::thread::id ended_on;
    auto answered = std::make_shared<bool>(false);
    {
      // The block drops the test's own references before the pump starts. If one were kept, the
      // test would be the last owner, and the answer would end on the main thread whatever the
      // worker did.
      kshell::Invoke invoke;
      invoke.command = "plugin:updater|check";
      invoke.window_label = "main";
      invoke.responder = std::make_shared<NotesItsEnd>(&ended_on, answered);
      updater->handle(app, "check", invoke);
    }
    // Waits on a shared flag and not on the answer itself, since holding the answer would keep it
    // alive.
    ASSERT_TRUE(app.pump_until([&] { return *answered; })) << status;
    // Has to come before on_exit: the worker is still blocked in post(), and joining it there
    // would wait forever.
    app.main_done();
    updater->on_exit(app);  // joins the worker
    // `ended_on` starts as the id of no thread, so this fails too if the answer was never
    // destroyed.
    EXPECT_EQ(ended_on, std::this_thread::get_id()) << status;
  }
}
