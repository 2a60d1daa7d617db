// @vitest-environment jsdom
// The panel with a diff worker: a stand-in Worker that holds each request
// until the test answers it with the real diff, so the order of answers is
// the test's to choose.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { doc, freshPage, para, text } from "../../testing/page";
import { kestrelStore, type DocNode } from "../../store";
import type { DiffAnswer, DiffRequest } from "./diffWorker";
import { changedSegments } from "./wordDiff";

const workers = vi.hoisted(() => {
  class HeldWorker {
    static started: HeldWorker[] = [];
    requests: { id: number; olderText: string; newerText: string }[] = [];
    terminated = false;
    onmessage: ((event: { data: unknown }) => void) | null = null;
    onerror: ((event: unknown) => void) | null = null;
    constructor(readonly url: URL) {
      HeldWorker.started.push(this);
    }
    postMessage(request: { id: number; olderText: string; newerText: string }) {
      this.requests.push(request);
    }
    terminate() {
      this.terminated = true;
    }
  }
  (globalThis as { Worker?: unknown }).Worker = HeldWorker;
  return HeldWorker;
});

const { ContentVersionPanel } = await import("./ContentVersionPanel");

beforeEach(() => {
  freshPage();
  kestrelStore.getState().newKestrel("Mundo");
  workers.started = [];
});
afterEach(cleanup);

const words = (s: string): DocNode => doc(para(text(s)));
const segments = (root: HTMLElement) =>
  [...root.querySelectorAll(".version-diff-box span")].map((s) => [s.className, s.textContent]);
/** The requests a worker was sent, as id and the two texts (trimmed: they are the versions' plain texts). */
const asked = (worker: InstanceType<typeof workers>) =>
  worker.requests.map((r) => [r.id, r.olderText.trim(), r.newerText.trim()]);
/** The worker's answer to a request, delivered even by a worker that was ended (as a message already on its way is). */
const answer = (worker: InstanceType<typeof workers>, request: DiffRequest) =>
  act(async () =>
    worker.onmessage?.({
      data: { id: request.id, segments: changedSegments(request.olderText, request.newerText) } satisfies DiffAnswer,
    }),
  );

describe("version history panel with a diff worker", () => {
  it("shows the loading note while the diff runs, never a superseded answer, and stops the superseded diff", async () => {
    const day = (d: number) => new Date(Date.UTC(2026, 0, d)).toISOString();
    const history = [
      { timestamp: day(3), content: words("o gato  branco") },
      { timestamp: day(2), content: words("o cão branco") },
      { timestamp: day(1), content: words("o gato preto") },
    ];
    const view = render(
      <ContentVersionPanel
        kestrelId="w"
        targetId="c1"
        title=""
        content={words("o gato branco")}
        fetchHistory={() => Promise.resolve(history)}
        onRestore={vi.fn()}
        onClose={vi.fn()}
      />,
    );
    const { container } = view;
    await act(async () => undefined);
    const entries = container.querySelectorAll<HTMLElement>(".version-entry");
    expect(entries).toHaveLength(4);

    fireEvent.click(entries[3]);
    expect(workers.started).toHaveLength(1);
    const [first] = workers.started;
    expect(first.url.pathname).toMatch(/diffWorker\.ts$/);
    expect(asked(first)).toEqual([[1, "o gato preto", "o gato branco"]]);
    // The list stays; the loading note stands where the difference will be.
    expect(container.querySelectorAll(".version-entry")).toHaveLength(4);
    expect(container.querySelector(".version-diff-box")).toBeNull();
    expect(container.querySelector(".placeholder-note")?.textContent).toBe("Carregando…");

    // Another version picked before the first diff answered: that diff is stopped.
    fireEvent.click(entries[2]);
    expect(first.terminated).toBe(true);
    expect(workers.started).toHaveLength(2);
    const second = workers.started[1];
    expect(asked(second)).toEqual([[2, "o cão branco", "o gato branco"]]);

    await answer(first, first.requests[0]);
    expect(container.querySelector(".version-diff-box")).toBeNull();
    expect(container.querySelector(".placeholder-note")?.textContent).toBe("Carregando…");

    await answer(second, second.requests[0]);
    expect(segments(container)).toEqual([
      ["", "o "],
      ["version-diff-removed", "cão"],
      ["version-diff-added", "gato"],
      ["", " branco"],
    ]);
    expect(container.querySelector(".placeholder-note")).toBeNull();

    // A version with the same words: no change, in the page's language
    // (the worker knows none). The finished worker is kept for it.
    fireEvent.click(entries[1]);
    expect(container.querySelector(".version-diff-box")).toBeNull();
    expect(second.terminated).toBe(false);
    expect(workers.started).toHaveLength(2);
    await answer(second, second.requests[1]);
    expect(segments(container)).toEqual([["", "Nenhuma mudança de texto nesse trecho."]]);

    // Closing the panel while a diff runs stops it.
    fireEvent.click(entries[3]);
    expect(asked(second).at(-1)).toEqual([4, "o gato preto", "o gato branco"]);
    view.unmount();
    expect(second.terminated).toBe(true);
  });
});
