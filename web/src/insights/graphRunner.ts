// The page's side of the map's graph work: requests go to the graph worker
// in order and each answer settles its request's promise. Where no worker
// can be had, the same work runs on the page's thread after the current
// frame, one request at a time.

import { GraphModel, type GraphAnswer, type GraphInput, type IndexedDiagnostics, type IndexedSubgraph } from "./graphModel";
import type { GraphWorkerAnswer, GraphWorkerRequest } from "./graphWorker";
import type { GraphRequest } from "./graphModel";

type Waiting = { settle(answer: GraphAnswer): void; fail(error: Error): void };

export class GraphRunner {
  private worker: Worker | null = null;
  private here: GraphModel | null = null;
  private queue: Promise<unknown> = Promise.resolve();
  private waiting = new Map<number, Waiting>();
  private nextId = 1;
  private sent: GraphWorkerRequest[] = [];

  constructor() {
    if (typeof Worker === "undefined") return;
    try {
      this.worker = new Worker(new URL("./graphWorker.ts", import.meta.url), { type: "module" });
    } catch (error) {
      console.warn("The map's graphs are worked out on the page's thread: no worker could be started.", error);
      return;
    }
    this.worker.onmessage = ({ data }: MessageEvent<GraphWorkerAnswer>) => {
      const waiting = this.waiting.get(data.id);
      this.sent = this.sent.filter((r) => r.id !== data.id);
      if (!waiting) return;
      this.waiting.delete(data.id);
      if (data.answer) waiting.settle(data.answer);
      else waiting.fail(new Error(data.error ?? "graph work failed"));
    };
    // Only a worker whose script did not load or run reports here: what it
    // was asked goes to the page's thread instead, and so does what follows.
    this.worker.onerror = (event) => {
      event.preventDefault();
      console.warn("The map's graphs are worked out on the page's thread: the graph worker failed.", event.message);
      this.worker?.terminate();
      this.worker = null;
      const sent = this.sent;
      this.sent = [];
      for (const r of sent) this.runHere(r);
    };
  }

  setWorld(input: GraphInput): Promise<{ pairCount: number }> {
    return this.ask({ type: "world", input }) as Promise<{ pairCount: number }>;
  }

  diagnose(withMentions: boolean): Promise<IndexedDiagnostics> {
    return this.ask({ type: "diagnose", withMentions }) as Promise<IndexedDiagnostics>;
  }

  shown(request: Omit<Extract<GraphRequest, { type: "shown" }>, "type">): Promise<IndexedSubgraph> {
    return this.ask({ type: "shown", ...request }) as Promise<IndexedSubgraph>;
  }

  dispose(): void {
    this.worker?.terminate();
    this.worker = null;
    this.waiting.clear();
  }

  private ask(request: GraphRequest): Promise<GraphAnswer> {
    const message: GraphWorkerRequest = { id: this.nextId++, request };
    return new Promise((settle, fail) => {
      this.waiting.set(message.id, { settle, fail });
      if (this.worker) {
        this.sent.push(message);
        this.worker.postMessage(message);
      } else {
        this.runHere(message);
      }
    });
  }

  private runHere(message: GraphWorkerRequest) {
    this.here ??= new GraphModel();
    const model = this.here;
    // One after the other, each after the current frame.
    this.queue = this.queue.then(
      () =>
        new Promise<void>((done) =>
          setTimeout(() => {
            const waiting = this.waiting.get(message.id);
            this.waiting.delete(message.id);
            try {
              const answer = model.handle(message.request);
              waiting?.settle(answer);
            } catch (error) {
              waiting?.fail(error instanceof Error ? error : new Error(String(error)));
            }
            done();
          }, 0),
        ),
    );
  }
}
