// The publish view's own interface state: the open section, the selected
// cover layer and the preset name being typed. Never saved, never reset:
// it lives as long as the page.

import { create } from "zustand";
import type { PublishSection } from "../summary";

export type { PublishSection };

export const publishSections: readonly PublishSection[] = ["metadata", "cover", "content", "format"];

export interface PublishUiState {
  section: PublishSection;
  selectedLayer: string;
  /** null: no preset name is being typed; a text (empty too): the name input is open. */
  presetDraft: string | null;
  /** What the export footer says of the last export that wrote a book; null when nothing is to be said. */
  exportNote: string | null;
  setExportNote(note: string | null): void;
  setSection(section: PublishSection): void;
  setSelectedLayer(layer: string): void;
  setPresetDraft(draft: string | null): void;
}

export const publishUiStore = create<PublishUiState>()((set) => ({
  section: "metadata",
  selectedLayer: "title",
  presetDraft: null,
  exportNote: null,
  setExportNote: (exportNote) => set({ exportNote }),
  setSection: (section) => set({ section }),
  setSelectedLayer: (selectedLayer) => set({ selectedLayer }),
  setPresetDraft: (presetDraft) => set({ presetDraft }),
}));
