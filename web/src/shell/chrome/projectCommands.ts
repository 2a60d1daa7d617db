// The shell's commands on the open world and its file: the project menu's
// file commands, New chapter and New entry, the openers the top bar and the
// sidebar reach, and the export handlers of the publish workspace. Each
// command reports its own failures in the error box, so callers (the
// keyboard shortcuts among them) never need to wait for one.

import { useMemo, useRef } from "react";
import { getMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { duplicateWorld, openWorldWithPicker, saveWorld, saveWorldAs } from "../../store/file/fileOperations";
import { announce } from "../../ui/announcer";
import { showError } from "../../ui/dialogs";
import { publishUiStore } from "../../publish/workspace/publishUiStore";
import { getHost } from "../../host";
import { playExportChime, playSaveChime } from "../sounds";
import { countUsage, type UsageCounterName } from "../usage";
import { tellWhySaveFailed } from "../closing";
import { bookExports as defaultExports, type BookExports } from "../../publish/bookExports";

/** What the commands need of the application root. */
export interface ProjectCommandContext {
  /** Whether sounds are on at this moment. */
  soundEnabled(): boolean;
  /**
   * Replaces the open world by what `replace` does, after asking about its
   * unsaved changes; answers whether it was replaced. When the user agreed to
   * lose the changes, their recovery copy goes once the world was replaced.
   */
  replaceOpenWorld(replace: () => boolean | Promise<boolean>): Promise<boolean>;
  /** Delete world: asks, removes the file and closes the world, reporting its own failure. */
  deleteWorld(): Promise<void>;
  openOverview(): void;
  openSearch(): void;
  openHelp(): void;
  /** The publish view on its metadata section. */
  openBook(): void;
  /** The publish view on its format section. */
  openExport(): void;
  /** Shows a chapter that was just added. */
  showNewChapter(id: string): void;
  /** Shows an entry that was just added. */
  showNewEntity(id: string): void;
  setExporting(exporting: boolean): void;
  /** The book builders' export actions. */
  exports?: BookExports;
}

export interface ProjectCommands {
  onNew(): Promise<void>;
  onOpen(): Promise<void>;
  onSave(): Promise<void>;
  onSaveAs(): Promise<void>;
  onDuplicate(): Promise<void>;
  onExportEpub(): void;
  onOpenHelp(): void;
  onDelete(): Promise<void>;
  onOpenBook(): void;
  onOpenSearch(): void;
  onOpenOverview(): void;
  onAddChapter(): void;
  onAddEntity(categoryId: string): void;
  onExport(settings?: unknown): Promise<void>;
  onExportGlossary(): Promise<void>;
  onExportReviewed(): Promise<void>;
  onExportEpubAndPdf(): Promise<void>;
}

/** The last part of a path, the file's own name. */
const fileNameOf = (path: string) => path.split(/[\\/]/).pop() ?? path;

/** Counts without waiting; a failed count is reported to nobody. */
function count(name: UsageCounterName): void {
  countUsage(name);
}

export function createProjectCommands(ctx: ProjectCommandContext): ProjectCommands {
  const exports = () => ctx.exports ?? defaultExports;
  const chime = (play: () => void) => {
    if (ctx.soundEnabled()) play();
  };

  const save = async (write: () => Promise<boolean>) => {
    try {
      if (await write()) chime(playSaveChime);
    } catch (error) {
      await showError(getMessages().errors.save, error);
    }
  };

  /** A plain notice in the native message box, titled as the publish workspace. */
  const notice = (text: string) => getHost().dialog.message(text, { title: getMessages().publish.title });

  // Exports may overlap (the split menu stays usable while one runs): the
  // workspace is busy from the first start until the last one has ended.
  // What the footer and the live region say of it: started, then the files
  // written.
  let running = 0;
  const exporting = async (run: () => Promise<void>) => {
    if (running++ === 0) ctx.setExporting(true);
    const t = () => getMessages().publish;
    announce(t().exporting);
    try {
      await run();
      const files = await exports().takeWrittenFiles();
      if (files.length > 0) {
        const note = t().exported(files.map(fileNameOf).join(", "));
        publishUiStore.getState().setExportNote(note);
        announce(note);
      }
    } catch (error) {
      await exports().takeWrittenFiles().catch(() => []);
      publishUiStore.getState().setExportNote(null);
      // The error box tells why, and says it to the live region too.
      await showError(getMessages().errors.export, error);
    } finally {
      if (--running === 0) ctx.setExporting(false);
    }
  };

  return {
    onNew: async () => {
      await ctx.replaceOpenWorld(() => {
        kestrelStore.getState().closeKestrel();
        return true;
      });
    },
    onOpen: async () => {
      try {
        await ctx.replaceOpenWorld(openWorldWithPicker);
      } catch (error) {
        await showError(getMessages().errors.open, error);
      }
    },
    onSave: () => save(() => saveWorld(tellWhySaveFailed)),
    onSaveAs: () => save(saveWorldAs),
    onDuplicate: async () => {
      try {
        if (await duplicateWorld()) count("kestrelsCreated");
      } catch (error) {
        await showError(getMessages().errors.duplicate, error);
      }
    },
    onExportEpub: () => ctx.openExport(),
    onOpenHelp: () => ctx.openHelp(),
    onDelete: () => ctx.deleteWorld(),
    onOpenBook: () => ctx.openBook(),
    onOpenSearch: () => ctx.openSearch(),
    onOpenOverview: () => ctx.openOverview(),
    onAddChapter: () => {
      const store = kestrelStore.getState();
      if (!store.kestrel) return;
      const chapter = store.addChapter(getMessages().welcome.newChapterName);
      count("chaptersCreated");
      ctx.showNewChapter(chapter.id);
    },
    onAddEntity: (categoryId) => {
      const store = kestrelStore.getState();
      if (!store.kestrel) return;
      const entity = store.addEntity(categoryId, getMessages().welcome.newEntityName);
      count("entitiesCreated");
      ctx.showNewEntity(entity.id);
    },
    onExport: () =>
      exporting(async () => {
        const format = await exports().exportBook();
        if (format === null) return;
        if (format === "epub") count("epubExports");
        chime(playExportChime);
      }),
    onExportGlossary: () =>
      exporting(async () => {
        if ((await exports().exportGlossaryOnly()) !== null) chime(playExportChime);
      }),
    onExportReviewed: () =>
      exporting(async () => {
        const answer = await exports().exportReviewedOnly();
        if (answer === null) return;
        if (answer === "none") await notice(getMessages().publish.noReviewedChapters);
        else chime(playExportChime);
      }),
    onExportEpubAndPdf: () =>
      exporting(async () => {
        const written = await exports().exportEpubAndPdf();
        if (written === null) return;
        if (written.includes("epub")) {
          count("epubExports");
          chime(playExportChime);
        }
        if (written.length === 1) await notice(getMessages().publish.epubAndPdfPartial);
      }),
  };
}

/**
 * For the root: commands that stay the same object across renders and always
 * act through the latest context given.
 */
export function useProjectCommands(ctx: ProjectCommandContext): ProjectCommands {
  const latest = useRef(ctx);
  latest.current = ctx;
  return useMemo(
    () =>
      createProjectCommands({
        soundEnabled: () => latest.current.soundEnabled(),
        replaceOpenWorld: (replace) => latest.current.replaceOpenWorld(replace),
        deleteWorld: () => latest.current.deleteWorld(),
        openOverview: () => latest.current.openOverview(),
        openSearch: () => latest.current.openSearch(),
        openHelp: () => latest.current.openHelp(),
        openBook: () => latest.current.openBook(),
        openExport: () => latest.current.openExport(),
        showNewChapter: (id) => latest.current.showNewChapter(id),
        showNewEntity: (id) => latest.current.showNewEntity(id),
        setExporting: (flag) => latest.current.setExporting(flag),
        get exports() {
          return latest.current.exports;
        },
      }),
    [],
  );
}
