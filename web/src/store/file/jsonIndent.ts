// JSON text indented as `JSON.stringify(value, null, width)` writes it, made
// from the UTF-8 bytes of the compact text (`JSON.stringify(value)`). The
// engines write compact JSON several times as fast as indented JSON, and
// UTF-8 can be scanned byte by byte: the bytes of a character beyond ASCII
// never look like a quote, a backslash or a bracket.

import { QUOTE, BACKSLASH, COMMA, COLON, OPEN_OBJECT, CLOSE_OBJECT, OPEN_ARRAY, CLOSE_ARRAY } from "./jsonCodes";

const NEWLINE = 0x0a;
const SPACE = 0x20;

/** The index of the quote that ends the string whose opening quote is at `start`. */
function stringEnd(bytes: Uint8Array, start: number): number {
  // The next quote by the engine's own search (long texts are most of a
  // world's bytes); it ends the string unless an odd run of backslashes
  // escapes it.
  let i = start;
  for (;;) {
    i = bytes.indexOf(QUOTE, i + 1);
    if (i < 0) throw new Error("JSON text with an unterminated string");
    let k = i - 1;
    while (bytes[k] === BACKSLASH) k--;
    if ((i - 1 - k) % 2 === 0) return i;
  }
}

/**
 * The UTF-8 of `JSON.stringify(value, null, width)` from the UTF-8 of
 * `JSON.stringify(value)`, which must be that compact text: an empty object
 * or array stays `{}` or `[]`, every other one has each member on its own
 * line, `": "` after each key.
 */
export function indentJson(compact: Uint8Array, width = 2): Uint8Array<ArrayBuffer> {
  return indentJsonAt(compact, 0, width).bytes;
}

/**
 * `indentJson` of a stretch of compact text that starts `depth` brackets
 * deep in its whole (a value inside it, or the text between such values; an
 * empty `{}` or `[]` must not be split between two stretches), with the
 * depth at its end: the stretches of a text indented one after another give
 * the whole text indented.
 */
export function indentJsonAt(
  compact: Uint8Array,
  startDepth: number,
  width = 2,
): { bytes: Uint8Array<ArrayBuffer>; depth: number } {
  const n = compact.length;
  // First the size of the result, then the result itself.
  let size = 0;
  let depth = startDepth;
  for (let i = 0; i < n; i++) {
    const c = compact[i];
    if (c === QUOTE) {
      const end = stringEnd(compact, i);
      size += end - i + 1;
      i = end;
    } else if (c === OPEN_OBJECT || c === OPEN_ARRAY) {
      if (compact[i + 1] === c + 2) {
        size += 2;
        i++;
      } else {
        depth++;
        size += 2 + depth * width;
      }
    } else if (c === CLOSE_OBJECT || c === CLOSE_ARRAY) {
      depth--;
      size += 2 + depth * width;
    } else if (c === COMMA) {
      size += 2 + depth * width;
    } else if (c === COLON) {
      size += 2;
    } else {
      size++;
    }
  }

  const endDepth = depth;
  const out = new Uint8Array(size);
  let at = 0;
  depth = startDepth;
  const breakLine = () => {
    out[at++] = NEWLINE;
    out.fill(SPACE, at, at + depth * width);
    at += depth * width;
  };
  for (let i = 0; i < n; i++) {
    const c = compact[i];
    if (c === QUOTE) {
      const end = stringEnd(compact, i);
      if (end - i < 32) {
        for (let k = i; k <= end; k++) out[at++] = compact[k];
      } else {
        out.set(compact.subarray(i, end + 1), at);
        at += end - i + 1;
      }
      i = end;
    } else if (c === OPEN_OBJECT || c === OPEN_ARRAY) {
      out[at++] = c;
      if (compact[i + 1] === c + 2) {
        out[at++] = c + 2;
        i++;
      } else {
        depth++;
        breakLine();
      }
    } else if (c === CLOSE_OBJECT || c === CLOSE_ARRAY) {
      depth--;
      breakLine();
      out[at++] = c;
    } else if (c === COMMA) {
      out[at++] = c;
      breakLine();
    } else if (c === COLON) {
      out[at++] = c;
      out[at++] = SPACE;
    } else {
      out[at++] = c;
    }
  }
  return { bytes: out, depth: endDepth };
}

/**
 * The compact UTF-8 of a JSON text that `indentJson` (or
 * `JSON.stringify(value, null, width)`) wrote: every space and line break
 * outside strings taken out, which gives `JSON.stringify(value)` again.
 */
export function compactJson(indented: Uint8Array): Uint8Array<ArrayBuffer> {
  const n = indented.length;
  const out = new Uint8Array(n);
  let at = 0;
  let run = 0; // where the stretch still to be copied starts
  const copy = (end: number) => {
    if (end - run < 32) for (let k = run; k < end; k++) out[at++] = indented[k];
    else {
      out.set(indented.subarray(run, end), at);
      at += end - run;
    }
  };
  for (let i = 0; i < n; i++) {
    const c = indented[i];
    if (c === QUOTE) i = stringEnd(indented, i);
    else if (c === SPACE || c === NEWLINE) {
      copy(i);
      while (i + 1 < n && (indented[i + 1] === SPACE || indented[i + 1] === NEWLINE)) i++;
      run = i + 1;
    }
  }
  copy(n);
  return out.slice(0, at);
}
