import { describe, expect, it } from "vitest";
import {
  chaptersInPublishOrder,
  defaultPublishSettings,
  getFontStack,
  getIncludedChapters,
  getPdfSettings,
  getPublishSettings,
  isChapterIncluded,
  moveChapterInOrder,
  normalizePublishFont,
  presetSettings,
  sceneSeparatorText,
  unreviewedChapterIds,
  type PublishSettings,
} from "./settings";
import { settingsWith } from "../testing/publish";
import { buildWorld } from "../testing/world";

// Five chapters; c and d share an order, as after a deletion.
const world = buildWorld({
  chapters: [
    { id: "a", order: 3 },
    { id: "b", order: 0 },
    { id: "c", order: 2 },
    { id: "d", order: 2 },
    { id: "e", order: 1 },
  ],
});
const ids = (s: PublishSettings) =>
  chaptersInPublishOrder(world, s)
    .map((c) => c.id)
    .join("");

describe("publish settings", () => {
  it("reads a world without settings as a fresh default record on every read", () => {
    const plain = buildWorld();
    const one = getPublishSettings(plain);
    const two = getPublishSettings(plain);
    expect(one).toEqual(two);
    expect(one).not.toBe(two);
    expect(one.excludedChapterIds).not.toBe(two.excludedChapterIds);
    expect(Object.keys(one)).toEqual([
      "format",
      "excludedChapterIds",
      "chapterOrder",
      "frontMatter",
      "backMatter",
      "glossary",
      "mentions",
      "mentionsLinkToGlossary",
      "tocDepth",
      "tocFrontMatter",
      "tocBackMatter",
      "chapterStartsOnNewPage",
      "typography",
      "epub",
      "pdf",
      "fileNameTemplate",
    ]);
    expect(one).toMatchObject({
      format: "epub",
      frontMatter: { titlePage: true, rightsPage: true, dedication: false, worldMap: false },
      backMatter: { glossary: true, aboutAuthor: false },
      glossary: { excludedCategoryIds: [], hidePrivateFields: true },
      mentions: "hybrid",
      tocDepth: 2,
      typography: { font: "Lora", sizePt: 11, lineHeight: 1.6, chapterOpening: "dropCap", sceneSeparator: "fleuron" },
      epub: { embedFonts: false, allowReaderFontChange: true, includeConnectionMap: false, watermark: "" },
      pdf: { pageSize: "trade", pageNumbers: true, runningHead: true },
      fileNameTemplate: "{titulo}",
    });
  });

  it("gives a stored record exactly as stored, and the pdf defaults when it has no pdf group", () => {
    const stored = { ...defaultPublishSettings(), format: "pdf" as const };
    delete stored.pdf;
    const w = buildWorld({ publish: stored });
    expect(getPublishSettings(w)).toBe(stored);
    expect(getPdfSettings(stored)).toEqual({ pageSize: "trade", pageNumbers: true, runningHead: true });
    const a4 = { pageSize: "a4" as const, pageNumbers: false, runningHead: true };
    expect(getPdfSettings({ ...stored, pdf: a4 })).toBe(a4);
  });

  it("fills the groups and fields a hand-edited record lacks or holds of another kind, keeping the rest and what may be absent", () => {
    const stored = {
      mentions: "none",
      chapterOrder: "x",
      frontMatter: { titlePage: false },
      typography: null,
      epub: { embedFonts: true },
      extra: 1,
    };
    const w = buildWorld({ publish: stored as unknown as PublishSettings });
    const read = getPublishSettings(w);
    expect(getPublishSettings(w)).toBe(read);
    const defaults = defaultPublishSettings();
    expect(read).toEqual({
      ...defaults,
      mentions: "none",
      frontMatter: { ...defaults.frontMatter, titlePage: false },
      epub: { embedFonts: true, allowReaderFontChange: true, includeConnectionMap: false },
      extra: 1,
      tocDepth: undefined,
      pdf: undefined,
    });
    expect("tocDepth" in read || "pdf" in read).toBe(false);
    expect(stored.chapterOrder).toBe("x");
    const preset = { id: "p", name: "Beta", settings: defaultPublishSettings() };
    const presets = (list: unknown) =>
      getPublishSettings(buildWorld({ publish: { ...defaultPublishSettings(), presets: list } as PublishSettings }))
        .presets;
    expect(presets([null, preset, { id: 1, name: null, settings: "x" }])).toEqual([preset]);
    expect(presets("x")).toBeUndefined();
  });

  it("drops presets and the active preset from a preset's copy", () => {
    const s = settingsWith({ presets: [], activePresetId: "p" });
    const copy = presetSettings(s);
    expect("presets" in copy || "activePresetId" in copy).toBe(false);
    expect(s.activePresetId).toBe("p");
  });

  it.each([
    ["no user order: by order, equal orders in list order", [], "becda"],
    ["two chapters ordered by the user come first", ["a", "c"], "acbed"],
    ["a chapter listed twice takes its last place", ["a", "c", "a"], "cabed"],
    ["the id of a deleted chapter changes nothing", ["gone", "d"], "dbeca"],
  ])("publish order: %s", (_, chapterOrder, expected) => {
    expect(ids(settingsWith({ chapterOrder }))).toBe(expected);
  });

  it("includes every chapter not excluded, keeping the publish order", () => {
    const s = settingsWith({ chapterOrder: ["a", "c"], excludedChapterIds: ["c", "gone"] });
    expect(
      getIncludedChapters(world, s)
        .map((c) => c.id)
        .join(""),
    ).toBe("abed");
    expect([isChapterIncluded(s, "c"), isChapterIncluded(s, "a")]).toEqual([false, true]);
    const back = { ...s, excludedChapterIds: [] };
    expect(
      getIncludedChapters(world, back)
        .map((c) => c.id)
        .join(""),
    ).toBe("acbed");
  });

  it.each([
    ["down", "b", +1, "ebcda"],
    ["up", "c", -1, "bceda"],
    ["the first up", "b", -1, "becda"],
    ["the last down", "a", +1, "becda"],
    ["an unknown chapter", "zz", +1, "becda"],
  ])("moves a chapter %s", (_, id, delta, expected) => {
    expect(moveChapterInOrder(world, settingsWith(), id, delta).join("")).toBe(expected);
  });

  it("moves a chapter past an excluded neighbour by swapping with it", () => {
    const s = settingsWith({ excludedChapterIds: ["e"] });
    expect(moveChapterInOrder(world, s, "b", +1).join("")).toBe("ebcda");
  });

  it("lists unreviewed chapters only once some chapter is reviewed", () => {
    const none = buildWorld({ chapters: [{ id: "a" }, { id: "b", reviewed: false }] });
    const some = buildWorld({ chapters: [{ id: "a" }, { id: "b", reviewed: true }, { id: "c" }] });
    const all = buildWorld({ chapters: [{ id: "a", reviewed: true }] });
    expect([unreviewedChapterIds(none), unreviewedChapterIds(some), unreviewedChapterIds(all)]).toEqual([
      null,
      ["a", "c"],
      [],
    ]);
  });

  it.each([
    ["", "Lora"],
    [undefined, "Lora"],
    ["Helvetica", "Lora"],
    ["Public Sans", "Public Sans"],
    ["Georgia", "Georgia"],
  ])("normalises the font %j to %s", (font, expected) => {
    expect(normalizePublishFont(font)).toBe(expected);
  });

  it.each([
    ["Lora", '"Lora", Georgia, "Times New Roman", serif'],
    ["Georgia", 'Georgia, "Times New Roman", serif'],
    ["Public Sans", '"Public Sans", "Helvetica Neue", Arial, sans-serif'],
    ["Helvetica", '"Helvetica", Georgia, serif'],
    ["toString", '"toString", Georgia, serif'],
  ])("font stack of %s", (font, stack) => {
    expect(getFontStack(font)).toBe(stack);
  });

  it.each([
    ["asterisks", "* * *"],
    ["fleuron", "\u2767"],
    ["dash", "\u2014"],
    ["stars", ""],
    ["constructor", ""],
  ])("scene separator %s", (key, glyph) => {
    const s = settingsWith();
    expect(sceneSeparatorText({ ...s, typography: { ...s.typography, sceneSeparator: key as "dash" } })).toBe(glyph);
  });
});
