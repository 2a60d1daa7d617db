// Look-ups by id over the open world's lists. Every mention on screen runs
// one on each change of the world, so each list is indexed once, for as long
// as the store keeps that list.

const indexes = new WeakMap<readonly { id: string }[], Map<string, { id: string }>>();

export function byId<T extends { id: string }>(list: readonly T[] | undefined, id: string | null | undefined): T | undefined {
  if (!list || id === null || id === undefined) return undefined;
  let index = indexes.get(list) as Map<string, T> | undefined;
  if (!index) {
    index = new Map();
    // The first record with an id wins, as a search from the front would.
    for (const r of list) if (!index.has(r.id)) index.set(r.id, r);
    indexes.set(list, index);
  }
  return index.get(id);
}
