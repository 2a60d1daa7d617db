// A page that runs the search page's searches both in the search worker and
// on its own thread, so the tests can compare the answers.

import { buildSearchRecords, searchTexts, type SearchAnswer } from "../../../src/editor/search/search";
import { TextIndex } from "../../../src/editor/search/searchIndex";
import { SearchRunner, type ShownSearch } from "../../../src/editor/search/searchRunner";
import type { World } from "../../../src/store/records";

/** Each query answered in the worker, one after the other, beside the same search on this thread. */
async function compare(world: World, queries: string[]) {
  const records = buildSearchRecords(world);
  const here = new TextIndex(searchTexts(records));
  let settle: (shown: ShownSearch) => void = () => {};
  const runner = new SearchRunner((shown) => settle(shown));
  try {
    runner.setRecords(records);
    const out: { query: string; here: SearchAnswer; worker: SearchAnswer }[] = [];
    for (const query of queries) {
      const shown = await new Promise<ShownSearch>((resolve) => {
        settle = resolve;
        runner.search(query);
      });
      out.push({ query, here: here.searchAll(query), worker: shown.answer });
    }
    return { inWorker: runner.inWorker, out };
  } finally {
    runner.dispose();
  }
}

/**
 * The queries asked one right after the other, then the world changed and
 * one more asked: the queries of every answer given, once the last one has
 * come, and whether that answer is this thread's for the changed world.
 */
async function burst(world: World, changed: World, queries: string[], last: string) {
  const answered: string[] = [];
  let done: () => void = () => {};
  const finished = new Promise<void>((resolve) => (done = resolve));
  const records = buildSearchRecords(world);
  const changedRecords = buildSearchRecords(changed);
  let final: ShownSearch | null = null;
  const runner = new SearchRunner((shown) => {
    answered.push(shown.query);
    if (shown.records === changedRecords && shown.query === last) {
      final = shown;
      done();
    }
  });
  try {
    runner.setRecords(records);
    for (const q of queries) runner.search(q);
    runner.setRecords(changedRecords);
    runner.search(last);
    await finished;
    const here = new TextIndex(searchTexts(changedRecords)).searchAll(last);
    return { inWorker: runner.inWorker, answered, same: JSON.stringify(final!.answer) === JSON.stringify(here) };
  } finally {
    runner.dispose();
  }
}

declare global {
  interface Window {
    search: { compare: typeof compare; burst: typeof burst };
  }
}

window.search = { compare, burst };
