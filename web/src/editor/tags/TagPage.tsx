// The page of one tag: its name to rename, the chapters and entries that
// carry it, and its deletion after a question.

import { useMessages } from "../../i18n";
import { kestrelStore } from "../../store";
import { confirmDialog } from "../../ui/dialogs";
import { ItemButton } from "../../ui/interaction";
import { byId } from "../worldLookup";
import "../pages.css";

export interface TagPageProps {
  tagId: string;
  onSelectChapter(chapterId: string): void;
  onSelectEntity(entityId: string): void;
}

export function TagPage({ tagId, onSelectChapter, onSelectEntity }: TagPageProps) {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  const tag = world?.tags.find((x) => x.id === tagId);
  if (!world || !tag) return null;
  const chapters = world.chapters.filter((c) => c.tags.includes(tagId));
  const entities = world.entities.filter((e) => e.tags.includes(tagId));

  const remove = async () => {
    const yes = await confirmDialog(t.dialogs.deleteTagBody(tag.name), {
      title: t.dialogs.deleteTagTitle,
      kind: "warning",
    });
    if (yes) kestrelStore.getState().deleteTag(tagId);
  };

  return (
    <div className="tag-page">
      <h1 className="visually-hidden">{tag.name}</h1>
      <div className="entity-header">
        <input
          className="entity-name-input"
          aria-label={t.tags.tagName}
          value={tag.name}
          onChange={(e) => kestrelStore.getState().renameTag(tagId, e.target.value)}
        />
      </div>
      <p className="placeholder-note">{t.tags.taggedItems(chapters.length + entities.length)}</p>
      {chapters.length > 0 && (
        <div className="form-field">
          <span className="form-label">{t.tags.chapters}</span>
          <ul className="sidebar-list">
            {chapters.map((c) => (
              <li key={c.id}>
                <ItemButton onClick={() => onSelectChapter(c.id)}>{c.title || t.common.untitled}</ItemButton>
              </li>
            ))}
          </ul>
        </div>
      )}
      {entities.length > 0 && (
        <div className="form-field">
          <span className="form-label">{t.tags.entities}</span>
          <ul className="sidebar-list">
            {entities.map((e) => (
              <li key={e.id}>
                <ItemButton onClick={() => onSelectEntity(e.id)}>
                  <span className="category-dot" style={{ background: byId(world.categories, e.categoryId)?.color }} />{" "}
                  {e.name}
                </ItemButton>
              </li>
            ))}
          </ul>
        </div>
      )}
      <button type="button" className="form-button-danger" onClick={() => void remove()}>
        {t.tags.deleteTag}
      </button>
    </div>
  );
}
