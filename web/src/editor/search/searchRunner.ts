// The search page's side of the search worker: the open world's texts go to
// the worker when the world changes and each query after them; only the
// answer to the newest query is shown, never an older one after it. Where no
// worker can run (tests in Node, or a worker that failed), the same search
// runs at once on the page's thread.

import { searchTexts, type SearchAnswer, type SearchRecords } from "./search";
import { TextIndex } from "./searchIndex";
import type { SearchWorkerAnswer, SearchWorkerRequest } from "./searchWorker";
import { WorkerLink, type WorkerNames } from "../../workers/workerRunner";

/** An answer with what it answers: the records it was worked out from and its query. */
export interface ShownSearch {
  records: SearchRecords;
  query: string;
  answer: SearchAnswer;
}

const names: WorkerNames = { onPage: "The search runs on the page's thread", worker: "search" };

export class SearchRunner {
  private worker: WorkerLink<SearchWorkerRequest, SearchWorkerAnswer> | null;
  private records: SearchRecords | null = null;
  private here: TextIndex | null = null;
  private nextId = 1;
  private newest: { id: number; records: SearchRecords; query: string } | null = null;

  constructor(private readonly onAnswer: (shown: ShownSearch) => void) {
    this.worker = WorkerLink.open(
      () => new Worker(new URL("./searchWorker.ts", import.meta.url), { type: "module" }),
      names,
      {
        answer: (data) => {
          const newest = this.newest;
          if (!newest || data.id !== newest.id) return;
          this.newest = null;
          if (data.answer) this.onAnswer({ records: newest.records, query: newest.query, answer: data.answer });
          else console.warn("The search failed:", data.error);
        },
        // The search goes on on the page's thread.
        failed: () => {
          this.worker = null;
          const newest = this.newest;
          this.newest = null;
          if (newest && newest.records === this.records) this.search(newest.query);
        },
      },
    );
  }

  /** Whether searches go to the worker. */
  get inWorker(): boolean {
    return this.worker !== null;
  }

  /** The open world's records changed: later queries search them. */
  setRecords(records: SearchRecords): void {
    if (records === this.records) return;
    this.records = records;
    this.here = null;
    this.newest = null;
    this.worker?.post({ type: "texts", texts: searchTexts(records) });
  }

  /** Searches the records for the (trimmed, not empty) query; an earlier query still running is dropped. */
  search(query: string): void {
    const records = this.records;
    if (!records) return;
    if (!this.worker) {
      this.here ??= new TextIndex(searchTexts(records));
      this.onAnswer({ records, query, answer: this.here.searchAll(query) });
      return;
    }
    const id = this.nextId++;
    this.newest = { id, records, query };
    this.worker.post({ type: "search", id, query });
  }

  dispose(): void {
    this.worker?.end();
    this.worker = null;
    this.newest = null;
  }
}
