#pragma once
// The payload road between the shell and its web extension (built from
// native/platform/extension/), which runs in the page's web process. The
// extension gives the program's own page window.__KESTRELON_PAYLOAD__
// (target, parts): the same call as a request of the body road (the target
// is what follows the call path, the parts make its body), carried as a
// user message to the web view with the body in a sealed memory file. The
// shell answers with a reply whose parameter names the kind of answer and
// whose one memory file, sealed too, holds it: a JSON text, a UTF-8 text,
// bytes, or the text of a refusal.
//
// The web extension is loaded from the folder of this name beside the
// program's executable. WebKit loads every shared library in that folder, so
// nothing else goes in it. Without it the page has no such function and
// takes the body road.

namespace kshell {

inline constexpr const char* kWebExtensionsFolder = "kestrelon-web-extensions";
inline constexpr const char* kPayloadFunction = "__KESTRELON_PAYLOAD__";
// The user message of a call (parameters "(s)": the target) and of its reply
// (parameters "(s)": the kind below).
inline constexpr const char* kPayloadCall = "kestrelon-call";
inline constexpr const char* kPayloadAnswer = "kestrelon-answer";
inline constexpr const char* kAnswerJson = "json";
inline constexpr const char* kAnswerText = "text";
inline constexpr const char* kAnswerBytes = "bytes";
inline constexpr const char* kAnswerRefused = "refused";

}  // namespace kshell
