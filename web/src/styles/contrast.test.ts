// The contrast of the page's text, computed from its stylesheets: every text
// colour a rule sets, in both themes, against the background the same rule
// sets, else against each of the page's grounds (canvas, surface, raised
// surface, sidebar). Normal text needs 4.5:1, large text (24 px, or 18.66 px
// bold) 3:1. The edges of the controls, the focus indicators and the icons
// that carry meaning need 3:1 against the grounds they stand on.

import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const src = path.resolve(__dirname, "..");

type Rgba = [number, number, number, number];
type Theme = "light" | "dark";
interface Rule {
  selector: string;
  declarations: Map<string, string>;
  file: string;
}

/** The rules of a stylesheet, those inside media blocks included, with the media text they sit under. */
function parseRules(css: string, file: string, media = ""): (Rule & { media: string })[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, "");
  const rules: (Rule & { media: string })[] = [];
  let i = 0;
  while (i < text.length) {
    const open = text.indexOf("{", i);
    if (open < 0) break;
    const head = text.slice(i, open).trim();
    let depth = 1;
    let j = open + 1;
    while (depth > 0 && j < text.length) {
      if (text[j] === "{") depth++;
      else if (text[j] === "}") depth--;
      j++;
    }
    const body = text.slice(open + 1, j - 1);
    if (head.startsWith("@media")) rules.push(...parseRules(body, file, head));
    else if (!head.startsWith("@")) {
      const declarations = new Map<string, string>();
      for (const part of body.split(";")) {
        const colon = part.indexOf(":");
        if (colon > 0) declarations.set(part.slice(0, colon).trim(), part.slice(colon + 1).trim());
      }
      rules.push({ selector: head.replace(/^[^{]*?;/, "").trim(), declarations, file, media });
    }
    i = j;
  }
  return rules;
}

const cssFiles = (dir: string): string[] =>
  fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    return e.isDirectory() ? cssFiles(full) : e.name.endsWith(".css") ? [full] : [];
  });

const allRules = cssFiles(src).flatMap((f) => parseRules(fs.readFileSync(f, "utf8"), path.relative(src, f)));

/** The custom properties of each theme, as the token sheet sets them. */
function tokens(theme: Theme): Map<string, string> {
  const values = new Map<string, string>();
  for (const rule of allRules) {
    const applies =
      rule.media === "" &&
      (rule.selector === ":root" || (theme === "dark" && rule.selector === ':root[data-theme="dark"]'));
    if (!applies) continue;
    for (const [name, value] of rule.declarations) if (name.startsWith("--")) values.set(name, value);
  }
  return values;
}

function parseColor(text: string): Rgba | null {
  const hex = /^#([0-9a-f]{3,8})$/i.exec(text.trim());
  if (hex) {
    let h = hex[1];
    if (h.length <= 4) h = [...h].map((c) => c + c).join("");
    if (h.length === 6) h += "ff";
    if (h.length !== 8) return null;
    const n = [0, 2, 4, 6].map((k) => parseInt(h.slice(k, k + 2), 16));
    return [n[0], n[1], n[2], n[3] / 255];
  }
  if (text.trim() === "white") return [255, 255, 255, 1];
  if (text.trim() === "black") return [0, 0, 0, 1];
  return null;
}

/** A colour value of a theme: a token followed to its colour, a literal read; null for what cannot be known here. */
function resolve(value: string, theme: Map<string, string>): Rgba | null {
  const v = /^var\((--[\w-]+)(?:,[^)]*)?\)$/.exec(value.trim());
  if (v) {
    const token = theme.get(v[1]);
    return token === undefined ? null : resolve(token, theme);
  }
  return parseColor(value);
}

const over = (top: Rgba, under: Rgba): Rgba => {
  const a = top[3];
  return [0, 1, 2].map((k) => top[k] * a + under[k] * (1 - a)).concat(1) as Rgba;
};
const luminance = ([r, g, b]: Rgba) => {
  const lin = (v: number) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
};
export const contrast = (a: Rgba, b: Rgba) => {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
};

const grounds = ["--color-canvas", "--color-surface", "--color-surface-raised", "--color-sidebar"];

/** Colours that show only on a ground another rule sets. */
const groundOf: Record<string, string> = {
  // The tick of a publish check box shows only in a checked box, filled with the accent.
  ".publish-check-box": "--color-accent",
};

/** Rules whose colour is an icon's, which needs 3:1 as a graphic that carries meaning. */
const icons = new Set([
  ".publish-layer-remove",
  ".publish-layer-remove:hover",
  ".publish-validation-item.ok .publish-validation-mark",
  ".publish-validation-item.warning .publish-validation-mark",
  ".publish-validation-item.error .publish-validation-mark",
]);

/** Rules whose literal colour stands on the page's grounds all the same (a verdict shown in a panel). */
const literalOnGrounds = new Set([".publish-contrast-pass", ".publish-contrast-fail"]);

/** Whether the rule's text is large: at least 24 px, or 18.66 px in bold. */
function large(rule: Rule): boolean {
  const font = `${rule.declarations.get("font") ?? ""} ${rule.declarations.get("font-size") ?? ""}`;
  const size = Math.max(
    0,
    ...[...font.matchAll(/([\d.]+)px/g)].map((m) => Number(m[1])),
    ...[...font.matchAll(/([\d.]+)rem/g)].map((m) => Number(m[1]) * 16),
  );
  const bold = /\b(600|700|800|900|bold)\b/.test(`${font} ${rule.declarations.get("font-weight") ?? ""}`);
  return size >= 24 || (bold && size >= 18.66);
}

/** Rules that hold no readable text of their own colour, or that no one is meant to read. */
const notText = (rule: Rule) =>
  // A disabled control is exempt from the contrast minimum; a placeholder
  // stands for the empty field, whose name is the field's label.
  /:disabled|\[disabled\]|::placeholder|::-webkit-scrollbar|::selection/.test(rule.selector) ||
  // Inside the other theme's rules, or the system-dark copy of the dark set.
  /:not\(\[data-theme="light"\]\)/.test(rule.selector);

interface Failure {
  where: string;
  theme: Theme;
  ratio: number;
}

/** The rules that draw in a theme: the dark theme's own rules only in the dark one, and none that draws no readable colour. */
const themeRules = (theme: Theme) =>
  allRules.filter((rule) => {
    if (notText(rule)) return false;
    const darkOnly = /\[data-theme="dark"\]/.test(rule.selector) || /prefers-color-scheme:\s*dark/.test(rule.media);
    return !(darkOnly && theme === "light");
  });

function failures(theme: Theme): Failure[] {
  const values = tokens(theme);
  const found: Failure[] = [];
  for (const rule of themeRules(theme)) {
    const colorValue = rule.declarations.get("color");
    if (colorValue === undefined) continue;
    const text = resolve(colorValue, values);
    if (!text) continue;
    const tokenText = colorValue.trim().startsWith("var(");
    const ownBackground = rule.declarations.get("background-color") ?? rule.declarations.get("background");
    const background = ownBackground === undefined ? null : resolve(ownBackground, values);
    // A literal colour without its own ground stands on a ground this sheet
    // does not know (a category's colour, a picture): the page tests measure it.
    if (!background && !tokenText && !icons.has(rule.selector) && !literalOnGrounds.has(rule.selector)) continue;
    const fixed = groundOf[rule.selector];
    const under = fixed
      ? [resolve(`var(${fixed})`, values)!]
      : background && background[3] === 1
        ? [background]
        : grounds.map((g) => resolve(`var(${g})`, values)!).map((g) => (background ? over(background, g) : g));
    const needed = large(rule) || icons.has(rule.selector) ? 3 : 4.5;
    for (const ground of under) {
      const ratio = contrast(over(text, ground), ground);
      if (ratio < needed)
        found.push({
          where: `${rule.file} ${rule.selector} (${colorValue}${ownBackground ? ` on ${ownBackground}` : ""})`,
          theme,
          ratio: Math.round(ratio * 100) / 100,
        });
    }
  }
  return found;
}

/** The classes the components put on the elements named by `tags` (a pattern of tag names). */
function classesOn(tags: RegExp): Set<string> {
  const found = new Set<string>();
  const sources = (dir: string): string[] =>
    fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
      const full = path.join(dir, e.name);
      return e.isDirectory() ? sources(full) : /\.tsx$/.test(e.name) && !/\.test\./.test(e.name) ? [full] : [];
    });
  for (const file of sources(src)) {
    const text = fs.readFileSync(file, "utf8");
    for (const m of text.matchAll(/className=(\{(?:[^{}]|\{(?:[^{}]|\{[^{}]*\})*\})*\}|"[^"]*")/g)) {
      const tag = [...text.slice(0, m.index).matchAll(/<([A-Za-z][\w.]*)/g)].at(-1)?.[1] ?? "";
      if (!tags.test(tag)) continue;
      for (const literal of m[1].matchAll(/["'`]([^"'`]*)["'`]/g))
        for (const word of literal[1].split(/\s+/)) if (/^[a-z][\w-]*$/.test(word)) found.add(word);
    }
  }
  return found;
}

/** The classes of the choosers (drop-down selects): a chooser is known by its edge alone. */
const chooserClasses = classesOn(/^select$/);

/** The classes the page puts on its controls: on a field, a chooser, a text area, a button, or a component that draws a button. */
const controlClasses = (() => {
  const found = classesOn(/^(input|select|textarea|button)$|Button$/);
  // What the page draws in place of a control it hides (a check box's and a
  // radio's box), the frame that holds a segmented choice's buttons, and the
  // rich-text editing surface.
  for (const drawn of ["publish-check-box", "publish-radio-dot", "settings-segmented", "chapter-editor-content"])
    found.add(drawn);
  return found;
})();

/** The compound a selector styles: its last one, past every combinator. */
const subject = (selector: string) => {
  let depth = 0;
  let start = 0;
  for (let i = 0; i < selector.length; i++) {
    const c = selector[i];
    if (c === "(") depth++;
    else if (c === ")") depth--;
    else if (depth === 0 && /[\s>+~]/.test(c)) start = i + 1;
  }
  return selector.slice(start);
};

/** Whether a rule styles a control: its subject is a form element, or its first class is a control's. */
const styleControl = (rule: Rule) =>
  rule.selector.split(",").some((one) => {
    const compound = subject(one.trim());
    if (/^(input|select|textarea|button)\b/.test(compound)) return true;
    const first = /\.([\w-]+)/.exec(compound)?.[1];
    return first !== undefined && controlClasses.has(first);
  });

const focusRule = (rule: Rule) => /:focus/.test(rule.selector);

/** The colours a rule draws edges with: borders, outlines and (for focus) strokes. */
function edgeColours(rule: Rule): { property: string; value: string }[] {
  const found: { property: string; value: string }[] = [];
  for (const [property, value] of rule.declarations) {
    const edge =
      /^(border(-(top|right|bottom|left))?(-color)?|outline(-color)?)$/.test(property) ||
      (property === "stroke" && focusRule(rule));
    if (!edge) continue;
    const colour = /var\(--[\w-]+\)|#[0-9a-f]{3,8}\b|\b(white|black)\b/i.exec(value)?.[0];
    if (colour) found.push({ property, value: colour });
  }
  return found;
}

/** A ring drawn inside its box may also stand on the chosen item's ground. */
const insideGrounds = [...grounds, "--color-active"];

function edgeFailures(theme: Theme): Failure[] {
  const values = tokens(theme);
  const found: Failure[] = [];
  for (const rule of themeRules(theme)) {
    if (!focusRule(rule) && !styleControl(rule)) continue;
    const inside = (rule.declarations.get("outline-offset") ?? "").trim().startsWith("-");
    const ownBackground = rule.declarations.get("background-color") ?? rule.declarations.get("background");
    for (const { property, value } of edgeColours(rule)) {
      // An edge in the control's own fill is part of the fill, not a boundary.
      if (ownBackground !== undefined && ownBackground.trim() === value) continue;
      const edge = resolve(value, values);
      if (!edge) continue;
      const ratio = Math.min(
        ...(inside ? insideGrounds : grounds)
          .map((g) => resolve(`var(${g})`, values)!)
          .map((ground) => contrast(over(edge, ground), ground)),
      );
      if (ratio < 3)
        found.push({
          where: `${rule.file} ${rule.selector} (${property} ${value})`,
          theme,
          ratio: Math.round(ratio * 100) / 100,
        });
    }
  }
  return found;
}

describe("the edges of the controls and the focus indicators", () => {
  it("finds the controls and the focus rules it measures", () => {
    const measured = allRules
      .filter((r) => (styleControl(r) || focusRule(r)) && edgeColours(r).length > 0)
      .map((r) => r.selector);
    for (const selector of [
      ".form-button-secondary",
      ".tag-input-row input",
      ".relation-target-input",
      "input:checked + .publish-check-box",
      ".publish-radio-dot",
      ".sidebar-search-button",
      ".top-bar-search",
      ".settings-segmented",
      ".publish-swatch",
      ".search-input",
      ".theme-toggle",
      ".entity-page-main .chapter-editor-content",
    ]) {
      expect(measured, selector).toContain(selector);
    }
    expect(measured.some((s) => s.startsWith("button:focus-visible"))).toBe(true);
    expect(measured).not.toContain(".help-section");
    const light = tokens("light");
    expect(contrast(resolve("var(--color-border)", light)!, resolve("var(--color-surface)", light)!)).toBeLessThan(3);
  });

  it.each(["light", "dark"] as const)("reach 3:1 on their grounds in the %s theme", (theme) => {
    expect(edgeFailures(theme)).toEqual([]);
  });

  it("gives every chooser an edge of its own, whatever fills it", () => {
    expect([...chooserClasses]).toEqual(
      expect.arrayContaining(["category-select", "publish-role-select", "publish-add-select", "publish-input"]),
    );
    const edged = (name: string) =>
      allRules.some(
        (rule) =>
          rule.selector
            .split(",")
            .some((one) => /\.([\w-]+)/.exec(subject(one.trim()))?.[1] === name && !/:(hover|focus)/.test(one)) &&
          edgeColours(rule).length > 0,
      );
    expect([...chooserClasses].filter((name) => !edged(name))).toEqual([]);
  });
});

describe("the text colours of the stylesheets", () => {
  it("finds the rules, the tokens of both themes and the pairs it measures", () => {
    expect(allRules.length).toBeGreaterThan(300);
    for (const theme of ["light", "dark"] as const) {
      for (const g of grounds) expect(resolve(`var(${g})`, tokens(theme)), `${theme} ${g}`).not.toBeNull();
    }
    expect(resolve("var(--color-canvas)", tokens("light"))).not.toEqual(resolve("var(--color-canvas)", tokens("dark")));
  });

  it("measures what it should: the palette's old ink levels and white on the dark accent fail", () => {
    const light = [247, 243, 234, 1] as Rgba;
    expect(contrast(over(parseColor("#281e1466")!, light), light)).toBeLessThan(3);
    expect(contrast(parseColor("#fff")!, parseColor("#c98a54")!)).toBeLessThan(3);
    expect(contrast(parseColor("#000")!, parseColor("#fff")!)).toBeCloseTo(21);
  });

  it.each(["light", "dark"] as const)("reads at AA in the %s theme", (theme) => {
    expect(failures(theme)).toEqual([]);
  });
});
