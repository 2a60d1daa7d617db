// The worker that searches the open world's texts for the search page
// (searchIndex.ts). Messages come in order: a world's texts, then queries.
// Only the newest query is answered: a search yields between parts of its
// collections, and stops there once a newer query or world has come.

import { TextIndex, type SearchAnswer, type SearchTexts } from "./searchIndex";

export type SearchWorkerRequest = { type: "texts"; texts: SearchTexts } | { type: "search"; id: number; query: string };

export interface SearchWorkerAnswer {
  id: number;
  answer?: SearchAnswer;
  error?: string;
}

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<SearchWorkerRequest>) => void) | null;
  postMessage(message: SearchWorkerAnswer): void;
};

let index = new TextIndex({ titles: [], contents: [], tags: [] });
/** The newest query's id; a search that is no longer it stops. */
let newest = 0;

// A message to itself runs after the messages already waiting, so a newer
// query is seen before the next part is searched (a timer would be held
// back for nested calls).
const ticks = new MessageChannel();
const waiting: (() => void)[] = [];
ticks.port1.onmessage = () => waiting.shift()?.();
const nextTask = () =>
  new Promise<void>((resolve) => {
    waiting.push(resolve);
    ticks.port2.postMessage(null);
  });

async function search(id: number, query: string) {
  try {
    const steps = index.search(query);
    for (;;) {
      const step = steps.next();
      if (step.done) return scope.postMessage({ id, answer: step.value });
      await nextTask();
      if (id !== newest) return;
    }
  } catch (error) {
    scope.postMessage({ id, error: String(error) });
  }
}

scope.onmessage = ({ data }) => {
  if (data.type === "texts") {
    newest = 0;
    index = new TextIndex(data.texts);
  } else {
    newest = data.id;
    void search(data.id, data.query);
  }
};
