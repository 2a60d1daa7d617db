// A page that shows one chapter in the chapter editor, hosted the way the
// chapter pane hosts it, with the stores reachable from the tests.

import { createRoot } from "react-dom/client";
import { StrictMode } from "react";
import { create, useStore } from "zustand";
import { ChapterEditor } from "../../../src/editor";
import { i18nStore } from "../../../src/i18n";
import { kestrelStore, navigationStore, type DocNode } from "../../../src/store";
import { setHost } from "../../../src/host";
import { createFakeHost, type FakeHost } from "../../../src/host/fake";

declare global {
  interface Window {
    kestrelon: {
      kestrelStore: typeof kestrelStore;
      navigationStore: typeof navigationStore;
      i18nStore: typeof i18nStore;
      host: FakeHost;
      pane: typeof pane;
      shared: string[];
      created: string[];
    };
  }
}
/** What the chapter pane passes besides the chapter: the scroll-reset key. */
const pane = create(() => ({ scrollResetKey: 0 }));
const shared: string[] = [];
const created: string[] = [];
const host = createFakeHost();
setHost(host);
window.kestrelon = { kestrelStore, navigationStore, i18nStore, host, pane, shared, created };

function Pane() {
  const world = useStore(kestrelStore, (s) => s.kestrel);
  const chapter = world?.chapters[0];
  const highlight = useStore(navigationStore, (s) =>
    s.requested?.type === "chapter" ? s.requested.highlightEntityId : undefined,
  );
  const scrollResetKey = useStore(pane, (s) => s.scrollResetKey);
  if (!chapter) return null;
  return (
    <ChapterEditor
      key={chapter.id}
      content={chapter.content}
      onChange={(doc: DocNode) => kestrelStore.getState().updateChapter(chapter.id, { content: doc })}
      onShareQuote={(text) => shared.push(text)}
      onCreateEntityFromSelection={(name) => {
        created.push(name);
        const category = kestrelStore.getState().kestrel?.categories[0];
        return category ? kestrelStore.getState().addEntity(category.id, name).id : undefined;
      }}
      highlightEntityId={highlight}
      scrollResetKey={scrollResetKey}
    />
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Pane />
  </StrictMode>,
);
