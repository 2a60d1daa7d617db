import { describe, expect, it } from "vitest";
import { defaultCoverDesign, newCoverLayer } from "./cover";
import { coverImageBand, drawLayerFrame, paintCover, renderCoverPng, type CoverContext } from "./coverRenderer";
import { buildWorld } from "../../testing/world";

/** A 2D context that records what is drawn; every character measures half the font size. */
function recorder() {
  const calls: string[] = [];
  const ctx = {
    font: "",
    fillStyle: "",
    strokeStyle: "",
    lineWidth: 1,
    textAlign: "start",
    textBaseline: "alphabetic",
    fillRect: (...a: number[]) => calls.push(`fillRect ${ctx.fillStyle} ${a.join(",")}`),
    drawImage: (_: unknown, ...a: number[]) => calls.push(`drawImage ${a.join(",")}`),
    fillText: (t: string, x: number, y: number) =>
      calls.push(`fillText ${t} @${x},${y} ${ctx.font} ${ctx.textAlign} ${ctx.textBaseline} ${ctx.fillStyle}`),
    strokeRect: (...a: number[]) =>
      calls.push(
        `strokeRect ${a.map((n) => +n.toFixed(2)).join(",")} w${+ctx.lineWidth.toFixed(2)} ${ctx.strokeStyle}`,
      ),
    measureText: (t: string) => ({ width: t.length * (parseFloat(ctx.font.split(" ")[1]) / 2) }) as TextMetrics,
  };
  return { ctx: ctx as unknown as CoverContext, calls };
}

const lora = '"Lora", Georgia, "Times New Roman", serif';

describe("cover painting", () => {
  it("fills the default design and paints only the title, centred on its anchor", async () => {
    const { ctx, calls } = recorder();
    const design = defaultCoverDesign();
    await paintCover(ctx, buildWorld({ name: "Saga" }), design, 2128);
    expect(calls).toEqual([
      "fillRect oklch(32% .04 60) 0,0,1600,2128",
      `fillText Saga @800,${0.34 * 2128} 600 144px ${lora} center middle #ffffff`,
    ]);
  });

  it("wraps greedily at 1376 pixels, centring the lines on the anchor", async () => {
    const { ctx, calls } = recorder();
    // 144 px font: 72 px a character, so 19 characters fit in 1376 pixels.
    await paintCover(
      ctx,
      buildWorld({ name: "aaaaaaaaa bbbbbbbbb cccc" }),
      { ...defaultCoverDesign(), texts: [{ ...newCoverLayer("title"), frame: "thin" }] },
      2128,
    );
    const y = 0.34 * 2128;
    expect(calls.slice(1)).toEqual([
      `fillText aaaaaaaaa bbbbbbbbb @800,${y - 90} 600 144px ${lora} center middle #ffffff`,
      `fillText cccc @800,${y + 90} 600 144px ${lora} center middle #ffffff`,
      // box: width 19 × 72 = 1368, height 360; gap 57.6, line 5.76
      `strokeRect ${+(800 - 684 - 57.6).toFixed(2)},${+(y - 180 - 57.6).toFixed(2)},${1368 + 115.2},${360 + 115.2} w5.76 #ffffff`,
    ]);
  });

  it("keeps a word wider than the line whole", async () => {
    const { ctx, calls } = recorder();
    await paintCover(ctx, buildWorld({ name: "x".repeat(30) }), defaultCoverDesign(), 2128);
    expect(calls[1].startsWith(`fillText ${"x".repeat(30)} @800,${0.34 * 2128} `)).toBe(true);
    expect(0.34 * 2128).toBeCloseTo(723.52, 10);
  });

  it("draws layers in order with their own font, weight, alignment and colour", async () => {
    const { ctx, calls } = recorder();
    const custom = {
      ...newCoverLayer("custom"),
      text: "Um  dois\ntrês",
      align: "left" as const,
      x: 0.1,
      y: 0.5,
      weight: 400,
      font: "Public Sans",
      color: "#000",
    };
    await paintCover(
      ctx,
      buildWorld(),
      { ratio: 1.5, background: { kind: "color", color: "red" }, texts: [custom] },
      2400,
    );
    expect(calls[1]).toBe(
      'fillText Um dois três @160,1200 400 48px "Public Sans", "Helvetica Neue", Arial, sans-serif left middle #000',
    );
  });

  it.each([
    [
      "double at 48 px",
      48,
      "double",
      ["strokeRect -19.2,-19.2,138.4,138.4 w1.92 c", "strokeRect -27.84,-27.84,155.68,155.68 w1.2 c"],
    ],
    [
      "double at 32 px keeps the outer line at 1",
      32,
      "double",
      ["strokeRect -12.8,-12.8,125.6,125.6 w1.28 c", "strokeRect -18.56,-18.56,137.12,137.12 w1 c"],
    ],
    ["none", 48, "none", []],
  ] as const)("frame %s", (_, size, frame, expected) => {
    const { ctx, calls } = recorder();
    ctx.strokeStyle = "c";
    drawLayerFrame(ctx, { left: 0, top: 0, width: 100, height: 100 }, frame, size);
    expect(calls).toEqual(expected);
  });

  it("takes the middle band of a background picture, and paints layers over a picture that does not decode", async () => {
    expect(coverImageBand(1600, 2560, 1.5)).toEqual({ sy: 80, sHeight: 2400 });
    expect(coverImageBand(1600, 1000, 1.6)).toEqual({ sy: 0, sHeight: 1000 });
    const image = { naturalWidth: 1600, naturalHeight: 2560 } as unknown as HTMLImageElement;
    const design = {
      ratio: 1.5,
      background: { kind: "image" as const, dataUrl: "data:x" },
      texts: [newCoverLayer("title")],
    };
    const one = recorder();
    await paintCover(one.ctx, buildWorld({ name: "S" }), design, 2400, async () => image);
    expect(one.calls[0]).toBe("drawImage 0,80,1600,2400,0,0,1600,2400");
    const two = recorder();
    await paintCover(two.ctx, buildWorld({ name: "S" }), design, 2400, async () => null);
    expect(two.calls).toHaveLength(1);
    expect(two.calls[0]).toMatch(/^fillText S /);
  });

  it("gives null where there is no page to draw on, and still says it has nothing more to paint", async () => {
    let told = 0;
    expect(await renderCoverPng(buildWorld(), () => told++)).toBeNull();
    expect(told).toBeGreaterThan(0);
  });
});
