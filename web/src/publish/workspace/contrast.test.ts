import { describe, expect, it } from "vitest";
import { defaultCoverDesign } from "../cover/cover";
import {
  contrastRatio,
  parseHexColor,
  parseOklchColor,
  relativeLuminance,
  srgbToLinear,
  titleContrastVerdict,
} from "./contrast";

describe("colour reading", () => {
  it.each([
    ["#ffffff", "oklch(32% .04 60)", 12.81],
    ["#c98a54", "#e2d6b8", 2.01],
    ["#ffffff", "#e2d6b8", 1.44],
    ["#2b2620", "#e2d6b8", 10.38],
  ])("%s on %s is about %f", (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 2);
  });

  it("reads the hex and oklch forms it knows and nothing else", () => {
    expect(contrastRatio("#fff", "#000")).toBe(21);
    expect([parseHexColor("FFF"), parseHexColor(" #ffFFff ")]).toEqual([
      [1, 1, 1],
      [1, 1, 1],
    ]);
    for (const text of [
      "white",
      "#ffff",
      "#ffffffff",
      "rgb(0,0,0)",
      "oklch(32%, .04, 60)",
      "oklch(-3% .04 60)",
      "oklch(32% .04 60 / 0.5)",
      "oklch(none .04 60)",
    ]) {
      expect([text, relativeLuminance(text)]).toEqual([text, null]);
    }
    const base = relativeLuminance("oklch(32% .04 60)");
    expect(relativeLuminance("oklch(0.32 0.04 60)")).toBe(base);
    expect(relativeLuminance("OKLCH( 32% .04 60deg )")).toBe(base);
    expect(parseOklchColor("oklch(100% 0 0)")!.map((c) => Number(c.toFixed(6)))).toEqual([1, 1, 1]);
    expect(srgbToLinear(0.04045)).toBeCloseTo(0.04045 / 12.92, 12);
  });

  it("judges the title against a colour background only", () => {
    const design = defaultCoverDesign();
    expect(titleContrastVerdict(design)).toBe("pass");
    const light = { ...design, background: { kind: "color" as const, color: "#e2d6b8" } };
    expect(titleContrastVerdict(light)).toBe("fail");
    const hidden = {
      ...light,
      texts: light.texts.map((l) => (l.id === "title" ? { ...l, visible: false, color: "#2b2620" } : l)),
    };
    expect(titleContrastVerdict(hidden)).toBe("pass");
    expect(titleContrastVerdict({ ...design, background: { kind: "image", dataUrl: "data:," } })).toBe("unknown");
    expect(titleContrastVerdict({ ...design, texts: design.texts.filter((l) => l.id !== "title") })).toBe("unknown");
    expect(titleContrastVerdict({ ...light, texts: light.texts.map((l) => ({ ...l, color: "white" })) })).toBe(
      "unknown",
    );
  });
});
