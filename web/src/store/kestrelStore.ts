// The world store: the one owner of the open world in the page. Every edit
// goes through one of its actions, which build a new world from the old one,
// stamp its `updatedAt` and mark it unsaved.

import { create } from "zustand";
import { emptyDoc, localDateKey, newId, nowIso, worldPieceCount, worldWordCount } from "./doc";
import { foldText } from "./text";
import {
  defaultCategories,
  overlay,
  type BookMetadata,
  type Category,
  type Chapter,
  type CoverDesign,
  type Entity,
  type PublishSettings,
  type Tag,
  type VersionSnapshot,
  type World,
  type WorldMap,
  type WritingStats,
} from "./records";
import { addSharedExcerpt, addVersionSnapshot, withVersionSnapshot, type Share } from "./snapshots";

export interface KestrelState {
  kestrel: World | null;
  filePath: string | null;
  isDirty: boolean;

  setKestrel(world: World, path: string | null): void;
  restoreKestrel(world: World): void;
  newKestrel(name: string): void;
  closeKestrel(): void;
  /**
   * The world was written to `path`. With `written`, the world that was
   * written: when the store's world has changed since, it stays unsaved.
   */
  markSaved(path: string, written?: World): void;
  renameKestrel(name: string, description?: string): void;
  setCover(cover: CoverDesign): void;
  setPublishSettings(settings: PublishSettings): void;
  setWorldMap(worldMap?: WorldMap): void;
  updateKestrelMetadata(fields: Partial<BookMetadata>): void;
  addCategory(name: string, color: string, fieldTemplate?: string[]): Category;
  updateCategory(id: string, fields: Partial<Category>): void;
  deleteCategory(id: string): void;
  addEntity(categoryId: string, name: string): Entity;
  updateEntity(id: string, fields: Partial<Entity>): void;
  deleteEntity(id: string): void;
  addChapter(title: string): Chapter;
  updateChapter(id: string, fields: Partial<Chapter>): void;
  deleteChapter(id: string): void;
  ensureTag(name: string): Tag;
  renameTag(id: string, name: string): void;
  deleteTag(id: string): void;
  recordWritingProgress(): void;
  setMonthlyGoal(goal: number | null): void;
  /** Takes a version snapshot now, or appends one already taken (by the world encoder). */
  recordVersionSnapshot(snapshot?: VersionSnapshot): void;
  recordShare(share: Share): void;
}

/** A new world with the three default categories. */
export function createWorld(name: string): World {
  const t = nowIso();
  return {
    id: newId(),
    name,
    categories: defaultCategories.map((c) => ({ id: newId(), name: c.name, color: c.color, createdAt: t })),
    entities: [],
    chapters: [],
    tags: [],
    createdAt: t,
    updatedAt: t,
  };
}

/** A first writing record: the world's words now as the baseline, no day credited. */
export function newWritingStats(world: World): WritingStats {
  const lastKnownTotal = worldPieceCount(world);
  return { dailyWords: {}, lastKnownTotal, wordBaseline: { words: worldWordCount(world), lastKnownTotal } };
}

const isCount = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);

/**
 * Records the words added since the last recording on today's local date.
 * The first recording only sets the baseline. The same world when nothing
 * has changed.
 *
 * Earlier versions counted every piece between white space as a word, a
 * dash or a comma after a mention included, and kept that count alone. The
 * record keeps both counts: the words added are the change of the words
 * since the last recording; when an earlier version recorded since (or the
 * file comes from one), the change of the pieces since its recording, as it
 * would have counted them. So opening a world from an earlier version, or
 * going back to one, never credits a day with words nobody wrote or took.
 */
export function applyWritingProgress(world: World, now: Date = new Date()): World {
  const stats = world.writingStats;
  if (!stats) return { ...world, writingStats: newWritingStats(world) };
  const words = worldWordCount(world);
  const pieces = worldPieceCount(world);
  const baseline = stats.wordBaseline;
  const paired = isCount(baseline?.words) && baseline.lastKnownTotal === stats.lastKnownTotal;
  if (paired && words === baseline.words && pieces === stats.lastKnownTotal) return world;
  const added = paired ? words - baseline.words : pieces - stats.lastKnownTotal;
  const key = localDateKey(now);
  const dailyWords =
    added === 0 || !isCount(added)
      ? stats.dailyWords
      : { ...stats.dailyWords, [key]: (stats.dailyWords[key] ?? 0) + added };
  return {
    ...world,
    writingStats: { ...stats, lastKnownTotal: pieces, wordBaseline: { words, lastKnownTotal: pieces }, dailyWords },
  };
}

const without = <T extends { id: string }>(list: T[], id: string) => list.filter((r) => r.id !== id);

export const kestrelStore = create<KestrelState>()((set, get) => {
  /** An edit of the open world: stamped and unsaved; nothing without a world. */
  const edit = (change: (world: World) => World) =>
    set((s) => (s.kestrel ? { kestrel: { ...change(s.kestrel), updatedAt: nowIso() }, isDirty: true } : s));

  /** A derived change that is stored, unstamped, only when it changes the world. */
  const derive = (change: (world: World) => World) =>
    set((s) => {
      if (!s.kestrel) return s;
      const next = change(s.kestrel);
      return next === s.kestrel ? s : { kestrel: next, isDirty: true };
    });

  const updateIn = <T extends { id: string }>(list: T[], id: string, fields: Partial<T>, stamp: boolean) =>
    list.map((r) => (r.id === id ? overlay(r, stamp ? { ...fields, updatedAt: nowIso() } : fields) : r));

  return {
    kestrel: null,
    filePath: null,
    isDirty: false,

    setKestrel: (world, path) => set({ kestrel: world, filePath: path, isDirty: false }),
    restoreKestrel: (world) => set({ kestrel: { ...world, updatedAt: nowIso() }, isDirty: true }),
    newKestrel: (name) => set({ kestrel: createWorld(name), filePath: null, isDirty: true }),
    closeKestrel: () => set({ kestrel: null, filePath: null, isDirty: false }),
    markSaved: (path, written) =>
      set((s) => {
        if (written === undefined || s.kestrel === written) return { filePath: path, isDirty: false };
        // Another world was opened while this one was being written: leave it alone.
        if (!s.kestrel || s.kestrel.id !== written.id) return s;
        // Edits landed during the write: the file has the path but not those edits.
        return { filePath: path, isDirty: true };
      }),

    renameKestrel: (name, description) => edit((w) => overlay(w, { name, description })),
    setCover: (cover) => edit((w) => ({ ...w, cover })),
    setPublishSettings: (publish) => edit((w) => ({ ...w, publish })),
    setWorldMap: (worldMap) => edit((w) => overlay(w, { worldMap })),
    updateKestrelMetadata: (fields) => edit((w) => ({ ...w, metadata: overlay(w.metadata ?? {}, fields) })),

    addCategory: (name, color, fieldTemplate = []) => {
      const category: Category = {
        id: newId(),
        name,
        color,
        ...(fieldTemplate.length > 0 && { fieldTemplate: [...fieldTemplate] }),
        createdAt: nowIso(),
      };
      edit((w) => ({ ...w, categories: [...w.categories, category] }));
      return category;
    },
    updateCategory: (id, fields) => edit((w) => ({ ...w, categories: updateIn(w.categories, id, fields, false) })),
    deleteCategory: (id) =>
      edit((w) => ({
        ...w,
        categories: without(w.categories, id),
        entities: w.entities.filter((e) => e.categoryId !== id),
      })),

    addEntity: (categoryId, name) => {
      const t = nowIso();
      const template = get().kestrel?.categories.find((c) => c.id === categoryId)?.fieldTemplate ?? [];
      const entity: Entity = {
        id: newId(),
        categoryId,
        name,
        aliases: [],
        summary: "",
        tags: [],
        customFields: template.map((label) => ({ label, value: "" })),
        relations: [],
        createdAt: t,
        updatedAt: t,
      };
      edit((w) => ({ ...w, entities: [...w.entities, entity] }));
      return entity;
    },
    updateEntity: (id, fields) => edit((w) => ({ ...w, entities: updateIn(w.entities, id, fields, true) })),
    deleteEntity: (id) => edit((w) => ({ ...w, entities: without(w.entities, id) })),

    addChapter: (title) => {
      const t = nowIso();
      const chapter: Chapter = {
        id: newId(),
        title,
        order: get().kestrel?.chapters.length ?? 0,
        content: emptyDoc,
        tags: [],
        createdAt: t,
        updatedAt: t,
      };
      edit((w) => ({ ...w, chapters: [...w.chapters, chapter] }));
      return chapter;
    },
    updateChapter: (id, fields) => edit((w) => ({ ...w, chapters: updateIn(w.chapters, id, fields, true) })),
    deleteChapter: (id) => edit((w) => ({ ...w, chapters: without(w.chapters, id) })),

    ensureTag: (name) => {
      // The same comparison as the tag suggestions: "Café" typed finds "cafe\u0301".
      const key = foldText(name);
      const existing = get().kestrel?.tags.find((t) => foldText(t.name) === key);
      if (existing) return existing;
      const tag: Tag = { id: newId(), name };
      edit((w) => ({ ...w, tags: [...w.tags, tag] }));
      return tag;
    },
    renameTag: (id, name) => edit((w) => ({ ...w, tags: updateIn(w.tags, id, { name }, false) })),
    deleteTag: (id) =>
      edit((w) => {
        const untag = <T extends { tags: string[] }>(r: T): T =>
          r.tags.includes(id) ? { ...r, tags: r.tags.filter((t) => t !== id) } : r;
        return { ...w, tags: without(w.tags, id), entities: w.entities.map(untag), chapters: w.chapters.map(untag) };
      }),

    recordWritingProgress: () => derive((w) => applyWritingProgress(w)),
    setMonthlyGoal: (goal) =>
      edit((w) => {
        const stats: WritingStats = w.writingStats ?? newWritingStats(w);
        return { ...w, writingStats: overlay(stats, { monthlyGoal: goal ?? undefined }) };
      }),
    recordVersionSnapshot: (snapshot) =>
      derive((w) => (snapshot ? withVersionSnapshot(w, snapshot) : addVersionSnapshot(w, nowIso()))),
    recordShare: (share) =>
      set((s) => {
        if (!s.kestrel) return s;
        const next = addSharedExcerpt(s.kestrel, share, newId(), nowIso());
        return next === s.kestrel ? s : { kestrel: { ...next, updatedAt: nowIso() }, isDirty: true };
      }),
  };
});
