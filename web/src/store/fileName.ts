// The one file-name sanitiser of the page: world files, exported books and
// share cards all suggest their names through it.

/** The characters a file name cannot hold on some file system. */
const refused = /[\\/:*?"<>|]/g;

/**
 * Each backslash, slash, colon, asterisk, question mark, double quote, "<",
 * ">" and "|" becomes "_", then white space is trimmed at both ends; when
 * nothing is left, the fallback.
 */
export function sanitizeFileName(name: string, fallback = "kestrel"): string {
  const clean = name.replace(refused, "_").trim();
  return clean === "" ? fallback : clean;
}
