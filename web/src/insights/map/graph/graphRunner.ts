// The page's side of the map's graph work: requests go to the graph worker
// in order and each answer settles its request's promise. Where no worker
// can be had, the same work runs on the page's thread after the current
// frame, one request at a time.

import {
  GraphModel,
  type GraphAnswer,
  type GraphInput,
  type IndexedDiagnostics,
  type IndexedSubgraph,
} from "./graphModel";
import type { GraphWorkerAnswer, GraphWorkerRequest } from "./graphWorker";
import type { GraphRequest } from "./graphModel";
import { asError, WorkerLink, type WorkerNames } from "../../../workers/workerRunner";

type Waiting = { settle(answer: GraphAnswer): void; fail(error: Error): void };

const names: WorkerNames = { onPage: "The map's graphs are worked out on the page's thread", worker: "graph" };

export class GraphRunner {
  private worker: WorkerLink<GraphWorkerRequest, GraphWorkerAnswer> | null;
  private here: GraphModel | null = null;
  private queue: Promise<unknown> = Promise.resolve();
  private waiting = new Map<number, Waiting>();
  private nextId = 1;
  private sent: GraphWorkerRequest[] = [];

  constructor() {
    this.worker = WorkerLink.open(
      () => new Worker(new URL("./graphWorker.ts", import.meta.url), { type: "module" }),
      names,
      {
        answer: (data) => {
          const waiting = this.waiting.get(data.id);
          this.sent = this.sent.filter((r) => r.id !== data.id);
          if (!waiting) return;
          this.waiting.delete(data.id);
          if (data.answer) waiting.settle(data.answer);
          else waiting.fail(new Error(data.error ?? "graph work failed"));
        },
        // What the worker was asked goes to the page's thread instead, and so does what follows.
        failed: () => {
          this.worker = null;
          const sent = this.sent;
          this.sent = [];
          for (const r of sent) this.runHere(r);
        },
      },
    );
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
    this.worker?.end();
    this.worker = null;
    this.waiting.clear();
  }

  private ask(request: GraphRequest): Promise<GraphAnswer> {
    const message: GraphWorkerRequest = { id: this.nextId++, request };
    return new Promise((settle, fail) => {
      this.waiting.set(message.id, { settle, fail });
      if (this.worker) {
        this.sent.push(message);
        this.worker.post(message);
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
              waiting?.fail(asError(error));
            }
            done();
          }, 0),
        ),
    );
  }
}
