// The rich-text editor of chapters and entity descriptions: a toolbar over
// the editing surface. It hands every changed document to its host and never
// writes to the world itself.

import {
  memo,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type MouseEvent,
  type ReactNode,
  type RefObject,
} from "react";
import { getSchema } from "@tiptap/core";
import { Editor, EditorContent, useEditor, useEditorState } from "@tiptap/react";
import StarterKit from "@tiptap/starter-kit";
import type { Node as PmNode } from "@tiptap/pm/model";
import type { EditorView } from "@tiptap/pm/view";
import { Share2, Sparkles } from "lucide-react";
import { useMessages } from "../../i18n";
import { entityNameResolver, kestrelStore, navigationStore, type DocNode } from "../../store";
import { getHost } from "../../host";
import { shortcutCommand } from "../../ui/shortcuts";
import { ChapterBulletList } from "./bulletList";
import { DrawnBlocks } from "./drawnBlocks";
import { EntityMention } from "../mention/EntityMention";
import { docToJson } from "./docJson";
import { tablesAsRows } from "./pastedHtml";
import { readableDoc } from "./readableDoc";
import { selectionName, selectionPassage } from "./selectionText";
import "./editor.css";

export interface ChapterEditorProps {
  /** The editing surface's accessible name. */
  label: string;
  content: DocNode;
  onChange(doc: DocNode): void;
  onShareQuote?(text: string): void;
  onCreateEntityFromSelection?(name: string): string | null | undefined | void;
  highlightEntityId?: string;
  scrollResetKey?: unknown;
}

/** Ctrl+Enter opens the entity of the mention at the caret, as a click on it does. */
const isOpenMentionKey = (event: KeyboardEvent) =>
  event.key === "Enter" && (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey;

/** The entity of the mention selected, or just before or after the caret, when it still exists. */
function mentionAtCaret(view: EditorView): string | null {
  const { selection } = view.state;
  const { $from } = selection;
  const selected = "node" in selection ? (selection.node as PmNode) : null;
  const node = [selected, $from.nodeAfter, $from.nodeBefore].find((n) => n?.type.name === EntityMention.name);
  const id = node?.attrs.entityId;
  if (typeof id !== "string") return null;
  return kestrelStore.getState().kestrel?.entities.some((e) => e.id === id) ? id : null;
}

/** How long the mentions of a pointed-out entity stay lit. */
export const highlightMs = 2600;
/** Frames to wait for a mention to be drawn before giving up. */
const highlightRetries = 30;

const extensions = [StarterKit.configure({ bulletList: false }), ChapterBulletList, EntityMention, DrawnBlocks];
let schema: ReturnType<typeof getSchema> | undefined;
/** The document given, as the editor can show it (see readableDoc.ts). */
const shown = (doc: DocNode) => readableDoc((schema ??= getSchema(extensions)), doc);

/**
 * Runs the editing kit once, off the page, on a small document of the kinds
 * a chapter holds: an editor made, its selection moved, a letter typed, the
 * document read as the store would get it and the toolbar's states, then the
 * editor destroyed. The first chapter opened, and the caret first put in
 * it, then run code the script engine has run before, as later ones do.
 * Nothing is shown and nothing is stored.
 */
export function warmEditor(): void {
  const entityId = kestrelStore.getState().kestrel?.entities[0]?.id ?? null;
  const words = (text: string, marks?: string[]): DocNode => ({
    type: "text",
    text,
    ...(marks && { marks: marks.map((type) => ({ type })) }),
  });
  const paragraph = (...content: DocNode[]): DocNode => ({ type: "paragraph", content });
  const sample: DocNode = {
    type: "doc",
    content: [
      { type: "heading", attrs: { level: 1 }, content: [words("Um")] },
      paragraph(
        words("Era uma "),
        { type: "entityMention", attrs: { entityId, label: null } },
        words(" vez", ["bold"]),
      ),
      { type: "bulletList", content: [{ type: "listItem", content: [paragraph(words("dois", ["italic"]))] }] },
      { type: "blockquote", content: [paragraph(words("três"))] },
    ],
  };
  const editor = new Editor({
    extensions,
    content: shown(sample),
    element: document.createElement("div"),
    injectCSS: false,
  });
  try {
    editor.commands.setTextSelection(8);
    editor.commands.insertContent("a");
    docToJson(editor.state.doc);
    for (const mark of ["bold", "italic"]) editor.isActive(mark);
    editor.isActive("heading", { level: 1 });
  } finally {
    editor.destroy();
  }
}

/** Ctrl or Cmd with Shift and E. */
export function isCreateEntityKey(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && event.shiftKey && event.key.toLowerCase() === "e";
}

/** Replaces the selection by a mention of a new entity named by the selected text. */
function createEntityFromSelection(editor: Editor, create: ChapterEditorProps["onCreateEntityFromSelection"]): void {
  if (!create) return;
  const { from, to } = editor.state.selection;
  const name = selectionName(editor.state.doc, from, to);
  if (name === "") return;
  const id = create(name);
  if (!id) return;
  editor
    .chain()
    .focus()
    .insertContentAt({ from, to }, { type: "entityMention", attrs: { entityId: id, label: null } })
    .run();
}

function shareSelection(editor: Editor, share: ChapterEditorProps["onShareQuote"]): void {
  if (!share) return;
  const world = kestrelStore.getState().kestrel;
  const resolve = world ? entityNameResolver(world) : () => "";
  const { from, to } = editor.state.selection;
  const passage = selectionPassage(editor.state.doc, from, to, resolve);
  if (passage !== "") share(passage);
}

/** The link under a pointer event inside the editing surface. */
function linkAt(view: EditorView, event: Event): Element | null {
  const target = event.target;
  if (!(target instanceof Element)) return null;
  const link = target.closest("a[href]");
  return link && view.dom.contains(link) ? link : null;
}

/** A click on a link opens it in the user's browser, never in the program's own view. */
function openLink(view: EditorView, event: globalThis.MouseEvent): boolean {
  if (event.button !== 0) return false;
  const link = linkAt(view, event);
  if (!link) return false;
  event.preventDefault();
  const href = link.getAttribute("href");
  if (href)
    getHost()
      .opener.openUrl(href)
      .catch((e) => console.warn("link not opened", e));
  return true;
}

/** Keeps the browser's own handling of a link (following it, a new window) away. */
function holdLink(view: EditorView, event: Event): boolean {
  if (linkAt(view, event)) event.preventDefault();
  return false;
}

function ToolbarButton({ active, onRun, children }: { active: boolean; onRun(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={active ? "editor-toolbar-button active" : "editor-toolbar-button"}
      onMouseDown={keepSelection}
      onClick={onRun}
    >
      {children}
    </button>
  );
}

function keepSelection(event: MouseEvent) {
  event.preventDefault();
}

/** The documents the editor has: the one it was made with or last given from outside, and the last one it reported. */
interface KnownDocs {
  given: DocNode;
  reported: DocNode;
}

export function ChapterEditor(props: ChapterEditorProps) {
  const latest = useRef(props);
  latest.current = props;
  const known = useRef<KnownDocs>({ given: props.content, reported: props.content });
  const k = known.current;
  // The host hands each reported document back: only another one replaces the editor's.
  if (props.content !== k.given && props.content !== k.reported) {
    k.given = props.content;
    k.reported = props.content;
  }
  return (
    <EditorSurface
      latest={latest}
      known={known}
      content={k.given}
      label={props.label}
      highlightEntityId={props.highlightEntityId}
      scrollResetKey={props.scrollResetKey}
      canShare={props.onShareQuote !== undefined}
      canCreateEntity={props.onCreateEntityFromSelection !== undefined}
    />
  );
}

interface EditorSurfaceProps {
  latest: RefObject<ChapterEditorProps>;
  known: RefObject<KnownDocs>;
  /** The document given from outside; the same object while the user types. */
  content: DocNode;
  label: string;
  highlightEntityId: string | undefined;
  scrollResetKey: unknown;
  canShare: boolean;
  canCreateEntity: boolean;
}

/**
 * The toolbar and the editing surface, drawn again only when one of its
 * props changes: not on each keystroke, which changes the document the host
 * hands back and the host's callbacks (read through `latest` when called).
 */
const EditorSurface = memo(function EditorSurface(props: EditorSurfaceProps) {
  const { latest, known, content, label, highlightEntityId, scrollResetKey, canShare, canCreateEntity } = props;
  const t = useMessages();
  const scroller = useRef<HTMLDivElement>(null);
  // The document the editor shows unless it was typed in since.
  const applied = useRef(content);
  const editorRef = useRef<Editor | null>(null);
  const name = useRef(label);
  name.current = label;

  const [options] = useState(() => ({
    extensions,
    content: shown(content),
    shouldRerenderOnTransaction: false,
    immediatelyRender: true,
    editorProps: {
      attributes: () => ({ "aria-label": name.current, "aria-multiline": "true" }),
      // Runs before the `[[` menu's keys and the kit's shortcuts. A key of the
      // shell's shortcuts is the shell's alone (Ctrl+Shift+S saves, it does not
      // also strike the selection through): the editor takes it as handled and
      // the shell's window listener acts on it.
      handleKeyDown: (view: EditorView, event: KeyboardEvent) => {
        if (shortcutCommand(event)) return true;
        if (isOpenMentionKey(event)) {
          const id = mentionAtCaret(view);
          if (id === null) return false;
          event.preventDefault();
          navigationStore.getState().requestEntity(id);
          return true;
        }
        if (!isCreateEntityKey(event)) return false;
        event.preventDefault();
        const editor = editorRef.current;
        if (editor?.view === view) createEntityFromSelection(editor, latest.current.onCreateEntityFromSelection);
        return true;
      },
      // Runs before the kit's own link handler, which would open a window.
      handleClick: (view: EditorView, _pos: number, event: globalThis.MouseEvent) => openLink(view, event),
      handleDOMEvents: { click: holdLink, auxclick: holdLink },
      transformPastedHTML: tablesAsRows,
    },
  }));
  const editor = useEditor({
    ...options,
    onUpdate: ({ editor }) => {
      const doc = docToJson(editor.state.doc);
      known.current.reported = doc;
      latest.current.onChange(doc);
    },
  });
  editorRef.current = editor;

  const state = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      hasSelection: !e.state.selection.empty,
      bold: e.isActive("bold"),
      italic: e.isActive("italic"),
      h1: e.isActive("heading", { level: 1 }),
      h2: e.isActive("heading", { level: 2 }),
      bulletList: e.isActive("bulletList"),
      orderedList: e.isActive("orderedList"),
      blockquote: e.isActive("blockquote"),
    }),
  });

  // The surface's name follows the language.
  useEffect(() => {
    if (!editor.isDestroyed && editor.view.dom.getAttribute("aria-label") !== label)
      editor.view.dom.setAttribute("aria-label", label);
  }, [label, editor]);

  // A document the host replaced from outside (a restored version) shows at once.
  useLayoutEffect(() => {
    if (content === applied.current || editor.isDestroyed) return;
    editor.commands.setContent(shown(content), { emitUpdate: false });
    applied.current = content;
  }, [content, editor]);

  // Point out the mentions of an entity: scroll to the first, light them all.
  useEffect(() => {
    if (!highlightEntityId) return;
    let cancelled = false;
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let retries = 0;
    const attempt = () => {
      if (cancelled) return;
      const target = editor.isInitialized ? firstMentionElement(editor, highlightEntityId) : null;
      if (!target) {
        if (retries < highlightRetries) {
          retries++;
          frame = requestAnimationFrame(attempt);
        }
        return;
      }
      const reduced = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
      target.scrollIntoView({ block: "center", behavior: reduced ? "auto" : "smooth" });
      navigationStore.getState().setHighlightedEntity(highlightEntityId);
      timer = setTimeout(() => navigationStore.getState().setHighlightedEntity(null), highlightMs);
    };
    attempt();
    return () => {
      cancelled = true;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      navigationStore.getState().setHighlightedEntity(null);
    };
  }, [editor, highlightEntityId]);

  // A new reset key takes the editor back to the top once it is initialised
  // (a new editor a moment after its first render): the editor's own scroll
  // box and whichever box around it scrolls the page that holds it (in the
  // shell, its main panel, which keeps its scroll from the chapter before).
  useEffect(() => {
    if (scrollResetKey === undefined || highlightEntityId) return;
    const reset = () => {
      for (let box: HTMLElement | null = scroller.current; box; box = box.parentElement) box.scrollTop = 0;
    };
    if (editor.isInitialized) {
      reset();
      return;
    }
    editor.on("create", reset);
    return () => {
      editor.off("create", reset);
    };
  }, [editor, scrollResetKey, highlightEntityId]);

  const run = (command: (e: Editor) => void) => () => command(editor);
  const hasSelection = state.hasSelection;

  return (
    <div className="chapter-editor">
      <div className="editor-toolbar">
        <ToolbarButton active={state.bold} onRun={run((e) => e.chain().focus().toggleBold().run())}>
          B
        </ToolbarButton>
        <ToolbarButton active={state.italic} onRun={run((e) => e.chain().focus().toggleItalic().run())}>
          I
        </ToolbarButton>
        <ToolbarButton active={state.h1} onRun={run((e) => e.chain().focus().toggleHeading({ level: 1 }).run())}>
          H1
        </ToolbarButton>
        <ToolbarButton active={state.h2} onRun={run((e) => e.chain().focus().toggleHeading({ level: 2 }).run())}>
          H2
        </ToolbarButton>
        <ToolbarButton active={state.bulletList} onRun={run((e) => e.chain().focus().toggleBulletList().run())}>
          {t.editor.bulletList}
        </ToolbarButton>
        <ToolbarButton active={state.orderedList} onRun={run((e) => e.chain().focus().toggleOrderedList().run())}>
          {t.editor.orderedList}
        </ToolbarButton>
        <ToolbarButton active={state.blockquote} onRun={run((e) => e.chain().focus().toggleBlockquote().run())}>
          {t.editor.quote}
        </ToolbarButton>
        {canCreateEntity && (
          <button
            type="button"
            className="editor-toolbar-button"
            disabled={!hasSelection}
            title={hasSelection ? t.editor.newEntityHint : t.editor.newEntityDisabledHint}
            onMouseDown={keepSelection}
            onClick={run((e) => createEntityFromSelection(e, latest.current.onCreateEntityFromSelection))}
          >
            <Sparkles size={12} /> {t.editor.newEntity}
          </button>
        )}
        {canShare && (
          <button
            type="button"
            className="editor-toolbar-button editor-toolbar-share"
            disabled={!hasSelection}
            title={hasSelection ? t.editor.shareHint : t.editor.shareDisabledHint}
            onMouseDown={keepSelection}
            onClick={run((e) => shareSelection(e, latest.current.onShareQuote))}
          >
            <Share2 size={12} /> {t.editor.share}
          </button>
        )}
      </div>
      <div className="chapter-editor-content" ref={scroller}>
        <EditorContent editor={editor} />
      </div>
    </div>
  );
});

/** The element drawn for the first mention of the entity, in document order. */
function firstMentionElement(editor: Editor, entityId: string): HTMLElement | null {
  let found: HTMLElement | null = null;
  editor.state.doc.descendants((node, pos) => {
    if (found) return false;
    if (node.type.name === "entityMention" && node.attrs.entityId === entityId) {
      const dom = editor.view.nodeDOM(pos);
      if (dom instanceof HTMLElement) found = dom;
    }
    return !found && !node.isLeaf;
  });
  return found;
}
