import { describe, expect, it } from "vitest";
import { shareThemeById, type ShareCardContent, type ShareFormatId } from "./shareCard";
import {
  cardFooterText,
  cardSansFont,
  cardSerifFont,
  fitCardText,
  layoutShareCard,
  paintShareCard,
  renderShareCardPreview,
  spacedCapitals,
  wrapCardLines,
  type CardContext,
} from "./sharePainter";

/**
 * A 2D context that measures every character as half the font's size wide
 * and records what is drawn, with the font, colour and opacity of the moment.
 */
class StubContext {
  font = "10px serif";
  fillStyle: unknown = "#000";
  strokeStyle: unknown = "#000";
  lineWidth = 1;
  globalAlpha = 1;
  textAlign = "start";
  textBaseline = "alphabetic";
  texts: { text: string; x: number; y: number; font: string; fill: unknown; alpha: number }[] = [];
  strokes: { from: [number, number]; to: [number, number]; style: unknown; width: number }[] = [];
  gradients: { kind: string; args: number[]; stops: [number, string][] }[] = [];
  private path: [number, number][] = [];
  size() {
    return Number(/(\d+(?:\.\d+)?)px/.exec(this.font)![1]);
  }
  measureText(text: string) {
    return { width: text.length * this.size() * 0.5 } as TextMetrics;
  }
  fillText(text: string, x: number, y: number) {
    this.texts.push({ text, x, y, font: this.font, fill: this.fillStyle, alpha: this.globalAlpha });
  }
  fillRect() {}
  beginPath() {
    this.path = [];
  }
  moveTo(x: number, y: number) {
    this.path.push([x, y]);
  }
  lineTo(x: number, y: number) {
    this.path.push([x, y]);
  }
  stroke() {
    this.strokes.push({ from: this.path[0], to: this.path[1], style: this.strokeStyle, width: this.lineWidth });
  }
  private gradient(kind: string, args: number[]) {
    const g = { kind, args, stops: [] as [number, string][] };
    this.gradients.push(g);
    return { addColorStop: (at: number, colour: string) => g.stops.push([at, colour]) } as unknown as CanvasGradient;
  }
  createLinearGradient(...args: number[]) {
    return this.gradient("linear", args);
  }
  createRadialGradient(...args: number[]) {
    return this.gradient("radial", args);
  }
}

const stub = () => new StubContext();
const ctxOf = (s: StubContext) => s as unknown as CardContext;
const quote = (body: string, attribution = "Saga · Cap"): ShareCardContent => ({ kind: "quote", body, attribution });
const words = (n: number, word = "palavra") => Array.from({ length: n }, () => word).join(" ");

describe("wrapping and fitting", () => {
  it.each([
    ["greedy lines", "aa bb cc dd", 25, ["aa bb", "cc dd"]],
    ["a long word stays whole", "a muitolongapalavra b", 25, ["a", "muitolongapalavra", "b"]],
    ["paragraphs and blank ones", "aa\n\n  \nbb  cc", 100, ["aa", "bb cc"]],
    ["empty text", "", 100, []],
  ])("%s", (_, text, width, expected) => {
    const s = stub();
    s.font = "10px x";
    expect(wrapCardLines(ctxOf(s), text, width)).toEqual(expected);
  });

  it("shrinks in steps of 2 and falls back to the minimum", () => {
    const s = stub();
    const font = (size: number) => `${size}px x`;
    // 40 characters at size z are 20z wide: one line of width 800 fits up to size 40.
    const text = "a".repeat(19) + " " + "b".repeat(20);
    expect(fitCardText(ctxOf(s), text, font, 800, 1.34 * 82, { min: 20, max: 82 })).toMatchObject({
      size: 40,
      lines: [text],
    });
    expect(s.font).toBe("40px x");
    const none = fitCardText(ctxOf(s), words(400), font, 800, 100, { min: 24, max: 82 });
    expect([none.size, none.lineHeight, s.font]).toEqual([24, 1.34 * 24, "24px x"]);
    expect(fitCardText(ctxOf(s), "", font, 800, 0, { min: 24, max: 82 })).toEqual({
      size: 82,
      lines: [],
      lineHeight: 1.34 * 82,
    });
    // The attribution's sizes: 38.88, 36.88, … 24.88, then 24.
    const tried: number[] = [];
    fitCardText(ctxOf(s), words(300), (z) => (tried.push(z), `${z}px x`), 758.16, 10, { min: 24, max: 0.036 * 1080 });
    expect(tried.map((z) => Math.round(z * 100) / 100)).toEqual([
      38.88, 36.88, 34.88, 32.88, 30.88, 28.88, 26.88, 24.88, 24,
    ]);
  });

  it.each([
    ["Lugar", "L U G A R"],
    ["Casa Real", "C A S A   R E A L"],
    ["Cafe\u0301", "C A F É"],
    ["Ilha 🇧🇷", "I L H A   🇧🇷"],
  ])("spaces the eyebrow %s", (name, expected) => {
    expect(spacedCapitals(name)).toBe(expected);
  });

  it("names the fonts", () => {
    expect(cardSerifFont(82)).toBe('600 82px "Lora", Georgia, serif');
    expect(cardSansFont(28.08, 700)).toBe('700 28.08px "Public Sans", "Segoe UI", system-ui, sans-serif');
  });
});

describe("layout", () => {
  it.each([
    ["story", 1834.464, 1662.744],
    ["portrait", 1264.464, 1092.744],
    ["post", 994.464, 822.744],
  ] as [ShareFormatId, number, number][])("places the %s footer and content", (format, footer, content) => {
    const l = layoutShareCard(ctxOf(stub()), quote("curto"), format);
    expect(l.footerBaseline).toBeCloseTo(footer, 6);
    expect(l.contentHeight).toBeCloseTo(content, 6);
    expect([l.margin, l.textWidth, l.contentTop]).toEqual([118.8, 842.4, 0.9 * 118.8]);
  });

  it("draws a short quote at 82 and centres the block between content top and bottom", () => {
    const l = layoutShareCard(ctxOf(stub()), quote("Era uma vez"), "story");
    expect([l.body.size, l.bodyLines]).toEqual([82, ["Era uma vez"]]);
    const block = l.bodyLines.length * l.body.lineHeight + l.gap + l.attributionHeight;
    expect(l.bodyTop - l.contentTop).toBeCloseTo(l.contentTop + l.contentHeight - (l.bodyTop + block), 6);
    expect(l.ruleY).toBeCloseTo(l.bodyTop + 1.5 * l.body.lineHeight, 6);
  });

  it.each([
    ["story", "quote", 24],
    ["portrait", "quote", 20],
    ["post", "milestone", 20],
    ["story", "entity", 24],
  ] as [ShareFormatId, ShareCardContent["kind"], number][])(
    "cuts a body too long for %s at its minimum %d",
    (format, kind, min) => {
      const l = layoutShareCard(ctxOf(stub()), { kind, body: words(3000, "fim,") + ".", attribution: "" }, format);
      expect(l.body.size).toBe(min);
      const most = Math.max(1, Math.floor((l.contentHeight - l.gap) / l.body.lineHeight));
      expect(l.bodyLines.length).toBe(most);
      expect(l.bodyLines.at(-1)).toMatch(/fim…$/);
    },
  );

  it("draws an entry's name at up to 108 and leaves room for the eyebrow", () => {
    const l = layoutShareCard(
      ctxOf(stub()),
      { kind: "entity", body: "Ana", attribution: "Saga", eyebrow: "Personagem" },
      "post",
    );
    expect([l.body.size, l.eyebrowSpace]).toEqual([108, 54]);
  });

  it("keeps the rule half a line below an empty body and draws an unfitting attribution whole at 24", () => {
    const empty = layoutShareCard(ctxOf(stub()), quote("", ""), "story");
    expect([empty.bodyLines, empty.attribution]).toEqual([[], null]);
    expect(empty.ruleY - empty.bodyTop).toBeCloseTo(0.5 * 1.34 * 82, 6);
    const tall = layoutShareCard(ctxOf(stub()), quote("x", words(200)), "post");
    expect(tall.attribution!.size).toBe(24);
    expect(tall.attributionHeight).toBeGreaterThan(0.12 * 1080);
  });
});

describe("painting", () => {
  it("paints a quote: background, glow, mark, body, rule, attribution and footer", () => {
    const s = stub();
    paintShareCard(ctxOf(s), quote("Era uma vez"), shareThemeById("noite"), "story");
    expect(s.gradients.map((g) => [g.kind, g.args, g.stops])).toEqual([
      [
        "linear",
        [0, 0, 1080, 1920],
        [
          [0, "#221b15"],
          [1, "#3d3222"],
        ],
      ],
      [
        "radial",
        [918, 0.12 * 1920, 0, 918, 0.12 * 1920, 972],
        [
          [0, "#c98a54"],
          [1, "rgba(0,0,0,0)"],
        ],
      ],
    ]);
    expect(s.texts.map((t) => [t.text, t.font, t.fill, t.alpha])).toEqual([
      ["“", '700 216px "Lora", Georgia, serif', "#c98a54", 0.22],
      ["Era uma vez", '600 82px "Lora", Georgia, serif', "#f4ecdb", 1],
      ["Saga · Cap", `400 ${0.036 * 1080}px "Lora", Georgia, serif`, "rgba(244, 236, 219, 0.62)", 1],
      [cardFooterText, '600 34.56px "Public Sans", "Segoe UI", system-ui, sans-serif', "rgba(244, 236, 219, 0.62)", 1],
    ]);
    expect(cardFooterText).toMatch(/^Kestrelon {2}· {2}\S+$/);
    expect(s.texts.every((t) => t.x === 540)).toBe(true);
    const l = layoutShareCard(ctxOf(stub()), quote("Era uma vez"), "story");
    expect(s.texts[0].y).toBeCloseTo(l.bodyTop - 0.35 * l.body.lineHeight, 6);
    expect(s.texts[1].y).toBeCloseTo(l.bodyTop + l.body.lineHeight, 6);
    expect(s.texts[2].y).toBeCloseTo(l.ruleY + 59.4 + 1.34 * 0.036 * 1080, 6);
    expect(s.texts[3].y).toBeCloseTo(1834.464, 6);
    expect(s.strokes).toEqual([{ from: [486, l.ruleY], to: [594, l.ruleY], style: "#c98a54", width: 4.32 }]);
    expect([s.globalAlpha, s.textAlign, s.textBaseline]).toEqual([1, "center", "alphabetic"]);
  });

  it("paints an entry card's eyebrow and rule in the category's colour under the category theme", () => {
    const s = stub();
    const card: ShareCardContent = {
      kind: "entity",
      body: "Lisboa",
      attribution: "",
      eyebrow: "Lugar",
      categoryColor: "oklch(58% .13 150)",
    };
    paintShareCard(ctxOf(s), card, shareThemeById("categoria"), "post");
    expect(s.texts.map((t) => [t.text, t.fill])).toEqual([
      ["L U G A R", "oklch(58% .13 150)"],
      ["Lisboa", "#2b2620"],
      [cardFooterText, "rgba(40, 30, 20, 0.62)"],
    ]);
    expect(s.texts[1].font).toBe('700 108px "Lora", Georgia, serif');
    expect(s.strokes[0].style).toBe("oklch(58% .13 150)");
    expect(s.gradients[1].stops[0][1]).toBe("oklch(58% .13 150)");
    const other = stub();
    paintShareCard(ctxOf(other), card, shareThemeById("tinta"), "post");
    expect(other.texts[0].fill).toBe("#8fa8d8");
  });

  it.each([
    ["story", 480],
    ["portrait", 338],
    ["post", 270],
  ] as [ShareFormatId, number][])("scales a 270-pixel preview of %s to %d high", async (format, height) => {
    const s = stub();
    const transforms: number[][] = [];
    const canvas = {
      width: 270,
      height: 150,
      getContext: () => Object.assign(s, { setTransform: (...m: number[]) => transforms.push(m), clearRect: () => {} }),
    };
    await renderShareCardPreview(
      canvas as unknown as HTMLCanvasElement,
      quote("x"),
      shareThemeById("pergaminho"),
      format,
    );
    expect(canvas.height).toBe(height);
    expect(transforms).toEqual([
      [1, 0, 0, 1, 0, 0],
      [0.25, 0, 0, 0.25, 0, 0],
    ]);
    expect(s.texts.at(-1)!.text).toBe(cardFooterText);
  });
});
