// Small builders for documents and worlds, and a clean slate, for the tests.

import { createFakeHost, type FakeHost } from "../host/fake";
import { setHost } from "../host";
import { i18nStore } from "../i18n";
import type { DocNode } from "../store/doc";
import type { World } from "../store/records";
import { kestrelStore } from "../store/kestrelStore";
import { navigationStore } from "../store/navigationStore";
import { answerConfirm, currentConfirmRequest } from "../ui/dialogs";

export const text = (t: string, marks?: string[]): DocNode =>
  marks ? { type: "text", marks: marks.map((type) => ({ type })), text: t } : { type: "text", text: t };

export const mention = (entityId: string | null, label: string | null = null): DocNode => ({
  type: "entityMention",
  attrs: { entityId, label },
});

export const para = (...content: DocNode[]): DocNode =>
  content.length ? { type: "paragraph", content } : { type: "paragraph" };

export const doc = (...content: DocNode[]): DocNode => ({ type: "doc", content });

export const node = (type: string, ...content: DocNode[]): DocNode => ({ type, content });

/** A world file's text with the given envelope and world members (a small valid world unless given null). */
export const worldFileText = (envelope: Record<string, unknown>, world: Partial<World> | null = {}) =>
  JSON.stringify({
    ...envelope,
    ...(world && {
      kestrel: {
        id: "w1",
        name: "Saga",
        categories: [],
        entities: [],
        chapters: [],
        tags: [],
        createdAt: "2025-01-01T00:00:00.000Z",
        updatedAt: "2025-01-01T00:00:00.000Z",
        ...world,
      },
    }),
  });

/** A fresh fake host, the stores at their start, Portuguese. */
export function freshPage(options?: Parameters<typeof createFakeHost>[0]): FakeHost {
  const host = createFakeHost(options);
  setHost(host);
  kestrelStore.setState(kestrelStore.getInitialState(), true);
  navigationStore.setState(navigationStore.getInitialState(), true);
  i18nStore.getState().setLocale("pt");
  return host;
}

/** The open world; fails the test when none is open. */
export function openWorld() {
  const world = kestrelStore.getState().kestrel;
  if (!world) throw new Error("no world is open");
  return world;
}

/**
 * A fresh page with a new world "Mundo" open, and the entry edits' two
 * helpers: `add` makes an entry in its first category, `get` reads one back.
 */
export function freshEntryWorld() {
  freshPage();
  kestrelStore.getState().newKestrel("Mundo");
  const category = openWorld().categories[0].id;
  return {
    add: (name: string) => kestrelStore.getState().addEntity(category, name),
    get: (id: string) => openWorld().entities.find((e) => e.id === id)!,
  };
}

/** A promise with its resolve and reject at hand. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets pending promise callbacks run. */
export const settle = () => new Promise((r) => setTimeout(r, 0));

/** Answers No to a yes/no question a test left open, so that the next test starts with none. */
export function dismissOpenConfirm(): void {
  const open = currentConfirmRequest();
  if (open) answerConfirm(open, false);
}
