// Share-card content: what a card shows.

import type { World } from "../../store/records";
import { collapseWhitespace } from "../../store/doc";

export interface ShareCardContent {
  kind: "quote" | "entity" | "milestone";
  body: string;
  attribution: string;
  eyebrow?: string;
  categoryColor?: string;
  sourceId?: string;
}

export const maxQuoteLength = 1200;

/** A passage cut to the card's limit: at the last space beyond 60 % of it, else at the limit, then "…". */
export function cutQuote(text: string, limit = maxQuoteLength): string {
  if (text.length <= limit) return text;
  const head = text.slice(0, limit);
  const space = head.lastIndexOf(" ");
  const cut = space > limit * 0.6 ? head.slice(0, space) : head;
  return `${cut.trimEnd()}…`;
}

export function quoteCardContent(text: string, world: World, chapterTitle: string): ShareCardContent {
  return {
    kind: "quote",
    body: cutQuote(collapseWhitespace(text)),
    attribution: [world.name, chapterTitle].filter((part) => part !== "").join(" · "),
  };
}
