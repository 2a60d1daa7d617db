// The shell's two ways of talking to the user outside the pages: the in-app
// yes/no question (`confirmDialog`, shown by `ConfirmDialogHost`) and the
// error message box (`showError`).

import { announce } from "./announcer";
import { getMessages, isExplainedError } from "../i18n";
import { isDocumentAccessLostError } from "../host/androidDocuments";
import { errorText, getHost } from "../host";

export interface ConfirmOptions {
  title: string;
  kind?: "warning";
  confirmLabel?: string;
  /**
   * Without a mounted host the question normally answers no at once. With
   * this set it waits instead, and is shown as soon as a host mounts.
   */
  waitForHost?: boolean;
}

/** How a question ended: the user's answer, or replaced by a later question before it was answered. */
export type ConfirmOutcome = "yes" | "no" | "replaced";

export interface ConfirmRequest {
  body: string;
  title: string;
  kind?: "warning";
  confirmLabel?: string;
  settle(outcome: ConfirmOutcome): void;
}

let current: ConfirmRequest | null = null;
let hostsMounted = 0;
const watchers = new Set<() => void>();

function setCurrent(next: ConfirmRequest | null): void {
  current = next;
  for (const w of [...watchers]) w();
}

/** The question to show, or null; for the host. */
export function currentConfirmRequest(): ConfirmRequest | null {
  return current;
}

export function watchConfirmRequests(watch: () => void): () => void {
  watchers.add(watch);
  return () => watchers.delete(watch);
}

/** The host calls this while it is mounted; the answer unregisters it. */
export function registerConfirmHost(): () => void {
  hostsMounted++;
  let done = false;
  return () => {
    if (done) return;
    done = true;
    hostsMounted--;
  };
}

/** The host's answer to the question it shows. */
export function answerConfirm(request: ConfirmRequest, yes: boolean): void {
  if (current !== request) return;
  setCurrent(null);
  request.settle(yes ? "yes" : "no");
}

/**
 * Asks a question and tells how it ended. A question asked while another is
 * shown takes its place; the earlier one ends as "replaced".
 */
export function askConfirm(body: string, options: ConfirmOptions): Promise<ConfirmOutcome> {
  if (hostsMounted === 0 && !options.waitForHost) return Promise.resolve("no");
  return new Promise((resolve) => {
    const request: ConfirmRequest = {
      body,
      title: options.title,
      ...(options.kind && { kind: options.kind }),
      ...(options.confirmLabel !== undefined && { confirmLabel: options.confirmLabel }),
      settle: resolve,
    };
    const earlier = current;
    setCurrent(request);
    earlier?.settle("replaced");
  });
}

/** The in-app yes/no question: true for yes. A replaced question counts as no. */
export async function confirmDialog(body: string, options: ConfirmOptions): Promise<boolean> {
  return (await askConfirm(body, options)) === "yes";
}

/**
 * Reports a failed action: a console entry, then the native message box
 * titled `errors.title` with the prefix, ": " and the error's text (for an
 * error that explains itself, such as a refused world file, what is wrong in
 * words). Settles when the user has closed the box.
 */
export async function showError(prefix: string, error: unknown): Promise<void> {
  console.error(prefix, error);
  const t = getMessages();
  let detail = isExplainedError(error) ? error.explain(t) : errorText(error);
  if (isDocumentAccessLostError(error)) detail = t.errors.androidAccessLost;
  // Said in the page too: the box is the host's, and the page's reader may not follow it.
  announce(`${prefix}: ${detail}`);
  await getHost().dialog.message(`${prefix}: ${detail}`, { title: t.errors.title, kind: "error" });
}
