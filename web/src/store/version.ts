// The app's own version and the comparison of dotted version texts.

import packageJson from "../../package.json";

/** The page's package description; its `version` is the app version. */
export const appPackage: { readonly version: string; readonly name: string } = packageJson;

export const appVersion: string = appPackage.version;

/** The numbers of a dotted version; a "-" or "+" suffix is ignored, a part without digits counts 0. */
export function parseVersion(text: string): number[] {
  const core = text.trim().split(/[-+]/)[0];
  return core.split(".").map((part) => {
    const digits = /^\s*(\d+)/.exec(part);
    return digits ? Number.parseInt(digits[1], 10) : 0;
  });
}

/** Positive when a is newer than b, negative when older, 0 when equal. */
export function compareVersions(a: string, b: string): number {
  const pa = parseVersion(a);
  const pb = parseVersion(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

export function isNewerVersion(candidate: string | null | undefined, current: string): boolean {
  if (!candidate) return false;
  return compareVersions(candidate, current) > 0;
}
