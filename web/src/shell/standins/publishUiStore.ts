// The publish view's section, which the shell sets when it opens the view.

import { create } from "zustand";

export type PublishSection = "metadata" | "cover" | "content" | "format";

export interface PublishUiState {
  section: PublishSection;
  setSection(section: PublishSection): void;
}

export const publishUiStore = create<PublishUiState>()((set) => ({
  section: "metadata",
  setSection: (section) => set({ section }),
}));
