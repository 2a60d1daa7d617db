// Keyboard helpers for driving the chapter editor in headless Chromium.

/**
 * Focuses the editing surface with the caret at its start or end. Headless
 * Chromium on Linux moves no caret on Ctrl+Home or Ctrl+End, so the editor
 * is asked to put it there.
 */
export async function caretTo(page, where) {
  await page.evaluate((where) => document.querySelector(".ProseMirror").editor.commands.focus(where), where);
  await page.waitForFunction(() => document.activeElement?.classList.contains("ProseMirror"));
}

/**
 * Lets the page take in the last moves of the caret, which the browser
 * reports a moment after the key: waits a frame, and until the editor's
 * selection is the one on screen (for at most ten of the page's frames, which
 * on a slow machine come as much slower as the page's own work does).
 */
export async function settle(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  await page.evaluate(() => (window.__settleFrames = 0));
  await page.waitForFunction(
    () => {
      const view = document.querySelector(".ProseMirror")?.editor?.view;
      const s = document.getSelection();
      if (!view || !s?.anchorNode || !view.dom.contains(s.anchorNode) || ++window.__settleFrames > 10) return true;
      try {
        const { anchor, head } = view.state.selection;
        return (
          anchor === view.posAtDOM(s.anchorNode, s.anchorOffset) && head === view.posAtDOM(s.focusNode, s.focusOffset)
        );
      } catch {
        return true;
      }
    },
    undefined,
    { polling: "raf" },
  );
}

/**
 * Presses a key n times, settling after each: a caret move sent while the
 * editor is still taking in the last one may be lost. (Home and End are
 * unreliable in headless Chromium too.)
 */
export async function press(page, key, n = 1) {
  for (let i = 0; i < n; i++) {
    await page.keyboard.press(key);
    await settle(page);
  }
}

/** A mention node of the document; `entityId` "@name" is replaced by `resolveMentions`. */
export const mentionOf = (name, label = null) => ({ type: "entityMention", attrs: { entityId: `@${name}`, label } });

export const paragraph = (...content) => ({ type: "paragraph", ...(content.length && { content }) });
export const textNode = (text, marks) => ({ type: "text", text, ...(marks && { marks }) });

/** The document with every "@name" mention pointing at `ids[name]`. */
export function resolveMentions(node, ids) {
  const id = node.attrs?.entityId;
  const attrs =
    typeof id === "string" && id.startsWith("@") ? { ...node.attrs, entityId: ids[id.slice(1)] ?? null } : node.attrs;
  return {
    ...node,
    ...(attrs && { attrs }),
    ...(node.content && { content: node.content.map((n) => resolveMentions(n, ids)) }),
  };
}

/** The inline nodes of every block, in order. */
export const inlineOf = (doc) => doc.content.flatMap((block) => block.content ?? []);
