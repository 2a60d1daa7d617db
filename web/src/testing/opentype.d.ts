// The part of opentype.js (a development dependency without its own types)
// that the tests use: reading a font's character map.
declare module "opentype.js" {
  export interface Font {
    /** 0 when the font has no glyph for the character. */
    charToGlyphIndex(char: string): number;
  }
  export function parse(buffer: ArrayBuffer): Font;
  const opentype: { parse: typeof parse };
  export default opentype;
}
