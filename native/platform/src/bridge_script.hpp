#pragma once
// The page-side half of the invoke bridge, injected before any page script.
// It defines window.__KESTRELON__ with invoke, listen, unlisten and the
// shell's own _emit, through which events reach the page's listeners.
#include <string>

#include <nlohmann/json.hpp>

namespace kshell {

inline const char* bridge_script() {
  return R"JS((() => {
  if (window.__KESTRELON__ || !window.webkit || !window.webkit.messageHandlers ||
      !window.webkit.messageHandlers.kestrelon) return;
  const handler = window.webkit.messageHandlers.kestrelon;
  const listeners = new Map();
  let nextId = 1;
  async function invoke(cmd, args) {
    let message;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      message = { cmd, bytes: true };
    } else {
      message = { cmd, args: args === undefined ? {} : args };
    }
    const answer = await handler.postMessage(JSON.stringify(message));
    if (typeof answer === "string" && answer[0] === "1") return JSON.parse(answer.slice(1));
    throw typeof answer === "string" ? answer.slice(1) : "malformed answer from the host";
  }
  function listen(event, fn) {
    const id = nextId++;
    const first = ![...listeners.values()].some((l) => l.event === event);
    listeners.set(id, { event, fn });
    if (first) invoke("plugin:event|listen", { event }).catch(() => {});
    return id;
  }
  function unlisten(id) {
    const entry = listeners.get(id);
    listeners.delete(id);
    if (entry && ![...listeners.values()].some((l) => l.event === entry.event)) {
      invoke("plugin:event|unlisten", { event: entry.event }).catch(() => {});
    }
  }
  function _emit(event, payload) {
    for (const l of [...listeners.values()]) {
      if (l.event !== event) continue;
      try { l.fn(payload); } catch (e) { console.error(e); }
    }
  }
  Object.defineProperty(window, "__KESTRELON__", {
    value: Object.freeze({ invoke, listen, unlisten, _emit }),
    writable: false,
    configurable: false,
  });
})();)JS";
}

// The script that hands an event to the page's listeners. A text of the
// payload that is not valid UTF-8 is mended with U+FFFD, not refused.
inline std::string event_script(const std::string& event, const nlohmann::json& payload) {
  return "window.__KESTRELON__&&window.__KESTRELON__._emit(" + nlohmann::json(event).dump() + "," +
         payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}

}  // namespace kshell
