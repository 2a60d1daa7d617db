import { useEffect, useRef } from "react";
import { CheckCheck } from "lucide-react";
import { HistoryToggleButton } from "../../ui/HistoryToggleButton";
import { useMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import type { Chapter, World } from "../../store/records";
import { quoteCardContent, type ShareCardContent } from "../../share/shareCard";
import { TagInput } from "../tags/TagInput";
import { ChapterEditor } from "./editorModule";
import { useFocusWhenLost } from "../../ui/focusTrap";

export interface ChapterPaneProps {
  chapter: Chapter;
  world: World;
  historyPanelOpen: boolean;
  highlightEntityId: string | null;
  scrollResetKey: number;
  onToggleHistory(): void;
  onShare(content: ShareCardContent): void;
  /** An entry was made from the editor's selection. */
  onEntityCreated(): void;
  /** The chapter was just made: its title field takes the focus, its text selected. */
  isNew?: boolean;
}

/** An entry named by the editor's selection, in the world's first category; null without categories. */
export function createEntityFromSelection(text: string, created: () => void): string | null {
  const world = kestrelStore.getState().kestrel;
  const category = world?.categories[0];
  if (!category) return null;
  const entity = kestrelStore.getState().addEntity(category.id, text);
  created();
  return entity.id;
}

/** Adds a tag by name to the chapter, reusing a tag of the same name. */
export function addChapterTag(chapterId: string, name: string): void {
  const store = kestrelStore.getState();
  const tag = store.ensureTag(name);
  const chapter = kestrelStore.getState().kestrel?.chapters.find((c) => c.id === chapterId);
  if (chapter && !chapter.tags.includes(tag.id)) store.updateChapter(chapterId, { tags: [...chapter.tags, tag.id] });
}

export function ChapterPane({
  chapter,
  world,
  historyPanelOpen,
  highlightEntityId,
  scrollResetKey,
  onToggleHistory,
  onShare,
  onEntityCreated,
  isNew = false,
}: ChapterPaneProps) {
  const t = useMessages();
  const titleField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!isNew) return;
    titleField.current?.focus();
    titleField.current?.select();
  }, [isNew, chapter.id]);
  useFocusWhenLost(titleField, chapter.id);
  const { updateChapter } = kestrelStore.getState();
  const reviewed = chapter.reviewed === true;
  return (
    <div className="chapter-pane">
      <h1 className="visually-hidden">{chapter.title || t.common.untitled}</h1>
      <div className="chapter-pane-header">
        <input
          ref={titleField}
          data-focus-landing=""
          className="chapter-title-input"
          aria-label={t.editor.chapterTitle}
          value={chapter.title}
          onChange={(e) => updateChapter(chapter.id, { title: e.target.value })}
        />
        <button
          type="button"
          className={reviewed ? "history-toggle-button active" : "history-toggle-button"}
          title={reviewed ? t.editor.unmarkReviewed : t.editor.markReviewed}
          aria-pressed={reviewed}
          onClick={() => updateChapter(chapter.id, { reviewed: !reviewed })}
        >
          <CheckCheck size={13} /> {t.editor.reviewed}
        </button>
        <HistoryToggleButton open={historyPanelOpen} onToggle={onToggleHistory} />
      </div>
      <div className="chapter-tags-row">
        <TagInput
          selectedTagIds={chapter.tags}
          onAdd={(name) => addChapterTag(chapter.id, name)}
          onRemove={(id) => updateChapter(chapter.id, { tags: chapter.tags.filter((x) => x !== id) })}
        />
      </div>
      <ChapterEditor
        key={chapter.id}
        label={t.editor.chapterText}
        content={chapter.content}
        scrollResetKey={scrollResetKey}
        {...(highlightEntityId !== null && { highlightEntityId })}
        onChange={(doc) => updateChapter(chapter.id, { content: doc })}
        onShareQuote={(text) => onShare(quoteCardContent(text, world, chapter.title))}
        onCreateEntityFromSelection={(text) => createEntityFromSelection(text, onEntityCreated)}
      />
    </div>
  );
}
