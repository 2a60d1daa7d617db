import { describe, expect, it } from "vitest";
import {
  clampLayerPosition,
  coverCropRect,
  defaultCoverDesign,
  getCoverDesign,
  getCoverHeight,
  getCoverLayerText,
  getCoverRatio,
  isLinkedLayer,
  layerToPixels,
  newCoverLayer,
  visibleCoverLayers,
  type CoverText,
} from "./cover";
import { buildWorld } from "../../testing/world";

describe("cover design", () => {
  it.each([
    [1.33, 2128],
    [1.5, 2400],
    [1.6, 2560],
  ])("ratio %d is %i pixels high", (ratio, height) => {
    expect(getCoverHeight(ratio)).toBe(height);
  });

  it("gives a fresh default design to a world without cover", () => {
    const w = buildWorld({ name: "Saga" });
    const a = getCoverDesign(w);
    expect(a).toEqual({
      ratio: 1.33,
      background: { kind: "color", color: "oklch(32% .04 60)" },
      texts: [
        { id: "title", x: 0.5, y: 0.34, align: "center", size: 0.09, color: "#ffffff", visible: true },
        { id: "author", x: 0.5, y: 0.82, align: "center", size: 0.035, color: "#ffffff", visible: true },
        { id: "custom", text: "", x: 0.5, y: 0.62, align: "center", size: 0.03, color: "#ffffff", visible: false },
      ],
    });
    expect(getCoverDesign(w)).not.toBe(a);
    expect(visibleCoverLayers(a, w).map((l) => l.id)).toEqual(["title"]);
    expect(getCoverRatio({ ...a, ratio: undefined })).toBe(1.33);
    expect(getCoverRatio(undefined)).toBe(1.33);
  });

  it("links layers to the world until they are unlinked", () => {
    const title = newCoverLayer("title");
    expect(getCoverLayerText(title, buildWorld({ name: "A" }))).toBe("A");
    const own: CoverText = { ...title, unlinked: true, text: "Meu" };
    expect(getCoverLayerText(own, buildWorld({ name: "B" }))).toBe("Meu");
    expect(getCoverLayerText({ ...own, unlinked: false }, buildWorld({ name: "B" }))).toBe("B");
    expect(getCoverLayerText({ ...newCoverLayer("author"), unlinked: true }, buildWorld())).toBe("");
  });

  it.each([
    [{ series: "  Crônicas ", seriesIndex: 3 }, "Crônicas \u00b7 3"],
    [{ seriesIndex: 2.5 }, "2.5"],
    [{ series: " " }, ""],
    [{ subtitle: " Sub " }, ""],
  ])("series text of %j is %j", (metadata, expected) => {
    expect(getCoverLayerText(newCoverLayer("series"), buildWorld({ metadata }))).toBe(expected);
  });

  it("paints only shown layers with text that is not blank", () => {
    const w = buildWorld({ metadata: { author: "   ", subtitle: " Sub " } });
    const design = {
      ...defaultCoverDesign(),
      texts: [
        newCoverLayer("author"),
        newCoverLayer("subtitle"),
        { ...newCoverLayer("custom"), text: "x", visible: false },
      ],
    };
    expect(visibleCoverLayers(design, w).map((l) => l.id)).toEqual(["subtitle"]);
    expect(newCoverLayer("custom")).toEqual({
      id: "custom",
      x: 0.5,
      y: 0.62,
      align: "center",
      size: 0.03,
      color: "#ffffff",
      visible: true,
    });
    expect(newCoverLayer("series").y).toBe(0.91);
    expect([isLinkedLayer("series"), isLinkedLayer("custom")]).toEqual([true, false]);
  });

  it("works out pixels, clamps positions and crops centred", () => {
    const p = layerToPixels(defaultCoverDesign().texts[0], 300, 399);
    expect([p.x, p.y, p.fontSize]).toEqual([150, expect.closeTo(135.66, 10), 27]);
    expect(clampLayerPosition(-0.2, 1.4)).toEqual({ x: 0, y: 1 });
    expect(coverCropRect(4000, 3000, 1.6)).toEqual({ sx: 1062.5, sy: 0, sWidth: 1875, sHeight: 3000 });
    expect(coverCropRect(1000, 3000, 1.6)).toEqual({ sx: 0, sy: 700, sWidth: 1000, sHeight: 1600 });
    expect(coverCropRect(1600, 2560, 1.6)).toEqual({ sx: 0, sy: 0, sWidth: 1600, sHeight: 2560 });
  });
});
