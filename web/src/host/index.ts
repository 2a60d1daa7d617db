// The host port: the page's one road to the native host. Every command,
// event and plugin operation goes through `getHost()`; nothing outside this
// folder touches the bridge.
//
// Inside the native window the answer is the native adapter. Without the
// bridge there is no host: `getHost()` throws, so nothing can seem to save
// while it saves nowhere. Tests and the browser-test pages install the
// in-memory fake (`./fake`) with `setHost` first.

import { HostError } from "./hostError";
import { createNativeHost, nativeBridge } from "./native";
import type { Host } from "./types";

export type * from "./types";
export { HostError } from "./hostError";
export { bytesFromJson, bytesToJson, hostCommands, hostEvents } from "./native";

/** What `getHost()` throws when the page runs outside the native window and nobody installed a host. */
export class HostMissingError extends Error {
  constructor() {
    super("A ponte com o programa nativo não está presente: o Kestrelon só funciona dentro da sua janela.");
    this.name = "HostMissingError";
  }
}

let current: Host | undefined;

/** Whether there is a host to talk to: an installed one, or the native bridge. */
export function hasHost(): boolean {
  return current !== undefined || nativeBridge() !== undefined;
}

/** The host the page talks to: the installed one, else the native window's; throws without either. */
export function getHost(): Host {
  if (!current) {
    const bridge = nativeBridge();
    if (!bridge) throw new HostMissingError();
    current = createNativeHost(bridge);
  }
  return current;
}

/** Installs a host in place of the native one (tests and the browser-test pages); undefined removes it. */
export function setHost(host: Host | undefined): void {
  current = host;
}

/** The error text of a rejected host call or a thrown error, as the error box shows it. */
export function errorText(error: unknown): string {
  if (error instanceof HostError) return error.text;
  if (typeof error === "string") return error;
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}
