// Where each id first stands in a list of the open world's records. A
// change to one record gives a new list with the same ids in the same
// places (a keystroke in an entry's name, say): such a list shares the
// positions of the list before it, found by one pass over the ids instead
// of a new index of thousands of entries.

interface Positions {
  ids: readonly string[];
  at: ReadonlyMap<string, number>;
}

const known = new WeakMap<readonly { id: string }[], Positions>();
// The positions worked out last, newest first, one for each of the world's
// lists in use (entries, categories, chapters, tags), to compare a new list with.
const recent: Positions[] = [];
const recentKept = 8;

function positionsOf(list: readonly { id: string }[]): Positions {
  const cached = known.get(list);
  if (cached) return cached;
  let positions = recent.find((p) => p.ids.length === list.length && list.every((r, i) => r.id === p.ids[i]));
  if (positions) recent.splice(recent.indexOf(positions), 1);
  else {
    const at = new Map<string, number>();
    // The first record with an id wins, as a search from the front would.
    list.forEach((r, i) => {
      if (!at.has(r.id)) at.set(r.id, i);
    });
    positions = { ids: list.map((r) => r.id), at };
  }
  known.set(list, positions);
  recent.unshift(positions);
  recent.length = Math.min(recent.length, recentKept);
  return positions;
}

/** Id to the place of the first record with it. */
export function idPositions(list: readonly { id: string }[]): ReadonlyMap<string, number> {
  return positionsOf(list).at;
}

/** The first record of the list with the id. */
export function byId<T extends { id: string }>(
  list: readonly T[] | undefined,
  id: string | null | undefined,
): T | undefined {
  if (!list || id === null || id === undefined) return undefined;
  const i = positionsOf(list).at.get(id);
  return i === undefined ? undefined : list[i];
}
