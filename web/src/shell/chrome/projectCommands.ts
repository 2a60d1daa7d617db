// The shell's commands on the open world and its file: the project menu's
// file commands, New chapter and New entry, the openers the top bar and the
// sidebar reach, and the publish workspace's export commands (publish/),
// with the shell's chime and usage count. Each command reports its own
// failures in the error box, so callers (the keyboard shortcuts among them)
// never need to wait for one.

import { useMemo, useRef } from "react";
import { getMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { duplicateWorld, openWorldWithPicker, saveWorld, saveWorldAs } from "../../store/file/fileOperations";
import { showError } from "../../ui/dialogs";
import { createExportCommands, type ExportCommands } from "../../publish/exportCommands";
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

export interface ProjectCommands extends ExportCommands {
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
}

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

  const exportCommands = createExportCommands({
    setExporting: (flag) => ctx.setExporting(flag),
    exports,
    written: () => chime(playExportChime),
    epubWritten: () => count("epubExports"),
  });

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
    ...exportCommands,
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
