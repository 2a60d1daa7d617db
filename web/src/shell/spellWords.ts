// The open world's names for the spell checker. Kept apart from the
// appearance preferences, which the start-up's entry module reads: this one
// reads the world store, which the entry does not load.
import { useEffect } from "react";
import { getHost } from "../host";
import { kestrelStore } from "../store/kestrelStore";
import type { World } from "../store/records";

/** A word as the spell checker cuts text into words: letters and digits, apostrophes within. */
const wordPattern = /[\p{L}\p{M}\p{N}]+(?:['’][\p{L}\p{M}\p{N}]+)*/gu;

/**
 * The words of the world's own names (its entries, their aliases, its
 * categories and tags), which no dictionary has and the spell checker must
 * not mark: each word of a name, and its parts around an apostrophe, sorted.
 */
export function worldNameWords(world: World | null): string[] {
  if (!world) return [];
  const words = new Set<string>();
  const add = (name: string) => {
    for (const [word] of name.matchAll(wordPattern)) {
      words.add(word);
      for (const part of word.split(/['’]/)) words.add(part);
    }
  };
  for (const entity of world.entities) {
    add(entity.name);
    for (const alias of entity.aliases) add(alias);
  }
  for (const category of world.categories) add(category.name);
  for (const tag of world.tags) add(tag.name);
  return [...words].filter((word) => new TextEncoder().encode(word).length <= 200).sort();
}

/** How long the names rest before the checker is given them: typing a name writes its list once. */
export const spellWordsDelay = 400;

/**
 * Inside the native window, gives the spell checker the names of the open
 * world, whenever they change (after they have rested a moment), so that
 * they are never marked as misspelt.
 */
export function useSpellWords(): void {
  useEffect(() => {
    const host = getHost();
    if (!host.inside) return;
    let sent = "";
    let timer: ReturnType<typeof setTimeout> | undefined;
    let seen: unknown[] = [];
    const send = () => {
      timer = undefined;
      const words = worldNameWords(kestrelStore.getState().kestrel);
      const key = words.join("\n");
      if (key === sent) return;
      sent = key;
      host
        .invoke("set_spell_words", { words })
        .catch((error) => console.warn("Não foi possível dar os nomes ao corretor:", error));
    };
    const changed = () => {
      const world = kestrelStore.getState().kestrel;
      const parts = [world?.entities, world?.categories, world?.tags];
      if (parts.every((part, i) => part === seen[i])) return;
      seen = parts;
      if (timer === undefined) timer = setTimeout(send, spellWordsDelay);
    };
    changed();
    const stop = kestrelStore.subscribe(changed);
    return () => {
      stop();
      if (timer !== undefined) clearTimeout(timer);
    };
  }, []);
}
