// What the `[[` menu makes of the typed text: an optional label before "::"
// and the search, and the entities the search finds.

import { foldedText, itemsHolding, type Entity, type FoldedText } from "../../store";

export interface ParsedMentionQuery {
  /** The text to show in place of the entity's name, or null. */
  label: string | null;
  search: string;
}

export function parseMentionQuery(query: string): ParsedMentionQuery {
  const at = query.indexOf("::");
  if (at < 0) return { label: null, search: query };
  const label = query.slice(0, at).trim();
  const rest = query.slice(at + 2);
  if (label === "") return { label: null, search: rest };
  return { label, search: /\S/.test(rest) ? rest : label };
}

/** How many candidates the menu lists at most. */
export const maxCandidates = 8;

// Names and aliases in folded form, built once per list of entities (the store
// keeps the list's identity while the entities do not change).
const foldedLists = new WeakMap<readonly Entity[], FoldedText[][]>();

function folded(entities: readonly Entity[]): FoldedText[][] {
  let list = foldedLists.get(entities);
  if (!list) {
    list = entities.map((e) => [foldedText(e.name), ...e.aliases.map(foldedText)]);
    foldedLists.set(entities, list);
  }
  return list;
}

/**
 * The entities whose name or an alias contains the search (trimmed, compared
 * without regard to case or accents), those that hold it with the accents as
 * typed first, each group in stored order, at most `maxCandidates`. A blank
 * search lets every entity through.
 */
export function mentionCandidates(entities: readonly Entity[], search: string): Entity[] {
  const q = search.trim();
  if (q === "") return entities.slice(0, maxCandidates);
  const names = folded(entities);
  return itemsHolding(entities, (_, i) => names[i], q, maxCandidates);
}
