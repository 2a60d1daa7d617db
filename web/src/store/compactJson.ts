// Finding values in compact JSON text (`JSON.stringify(value)` without
// indentation) without parsing it: the text is valid JSON, so a quote
// preceded by an even run of backslashes is a real quote, and a string is
// passed over with one native search for its closing quote.

import { QUOTE, BACKSLASH, COMMA, OPEN_OBJECT, CLOSE_OBJECT, OPEN_ARRAY, CLOSE_ARRAY } from "./jsonCodes";

/** The index of the quote that ends the string whose opening quote is at `start`. */
function stringEnd(text: string, start: number): number {
  let i = start;
  for (;;) {
    i = text.indexOf('"', i + 1);
    if (i < 0) throw new Error("JSON text with an unterminated string");
    let k = i - 1;
    while (text.charCodeAt(k) === BACKSLASH) k--;
    if ((i - 1 - k) % 2 === 0) return i;
  }
}

/** The index just after the value that starts at `start`. */
export function valueEnd(text: string, start: number): number {
  const c = text.charCodeAt(start);
  if (c === QUOTE) return stringEnd(text, start) + 1;
  const n = text.length;
  if (c === OPEN_OBJECT || c === OPEN_ARRAY) {
    let depth = 0;
    for (let i = start; i < n; i++) {
      const d = text.charCodeAt(i);
      if (d === QUOTE) i = stringEnd(text, i);
      else if (d === OPEN_OBJECT || d === OPEN_ARRAY) depth++;
      else if ((d === CLOSE_OBJECT || d === CLOSE_ARRAY) && --depth === 0) return i + 1;
    }
    throw new Error("JSON text with an unclosed object or array");
  }
  let i = start;
  while (i < n) {
    const d = text.charCodeAt(i);
    if (d === COMMA || d === CLOSE_OBJECT || d === CLOSE_ARRAY) break;
    i++;
  }
  return i;
}

/** Whether the first bracket at `from` that closes one opened before it is the text's last character. */
function closesOutermost(text: string, from: number): boolean {
  let depth = 0;
  for (let i = from; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) i = stringEnd(text, i);
    else if (c === OPEN_OBJECT || c === OPEN_ARRAY) depth++;
    else if (c === CLOSE_OBJECT || c === CLOSE_ARRAY) {
      if (depth === 0) return i === text.length - 1;
      depth--;
    }
  }
  return false;
}

/**
 * Where the value of the outermost object's member `key` is in the compact
 * text of an object: `[start, end)`, or null when it has no such member.
 * A member of the same name further in is told apart by the bracket that
 * closes its object.
 */
export function topMember(text: string, key: string): { start: number; end: number } | null {
  const needle = `${JSON.stringify(key)}:`;
  for (let at = text.indexOf(needle); at > 0; at = text.indexOf(needle, at + 1)) {
    // A key in compact JSON follows `{` or `,`; a quote after anything else
    // (a backslash) is inside a string.
    const before = text.charCodeAt(at - 1);
    if (before !== COMMA && before !== OPEN_OBJECT) continue;
    const start = at + needle.length;
    const end = valueEnd(text, start);
    if (closesOutermost(text, end)) return { start, end };
  }
  return null;
}

/** Where each item of the compact array at `[start, end)` starts. */
export function arrayItems(text: string, start: number, end: number): number[] {
  const items: number[] = [];
  if (text.charCodeAt(start + 1) === CLOSE_ARRAY) return items;
  let i = start + 1;
  while (i < end) {
    items.push(i);
    i = valueEnd(text, i) + 1;
  }
  return items;
}
