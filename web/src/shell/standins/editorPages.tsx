// Stand-ins for the entry page, the tag page, the tag input and the
// share-card dialog.

import { useState } from "react";
import { useMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import type { Category, Entity } from "../../store/records";
import { Modal } from "../Modal";
import type { ShareCardContent } from "./share";

export { quoteCardContent, type ShareCardContent } from "./share";

export interface EntityPageProps {
  entity: Entity;
  categories: Category[];
  historyPanelOpen: boolean;
  onToggleHistory(): void;
  onDeleted(): void;
}

export function EntityPage({ entity, categories, historyPanelOpen, onToggleHistory }: EntityPageProps) {
  const category = categories.find((c) => c.id === entity.categoryId);
  return (
    <div className="entity-page">
      <input
        className="entity-name-input"
        value={entity.name}
        onChange={(e) => kestrelStore.getState().updateEntity(entity.id, { name: e.target.value })}
      />
      {category && <p className="entity-category">{category.name}</p>}
      <button type="button" className={historyPanelOpen ? "history-toggle-button active" : "history-toggle-button"} onClick={onToggleHistory}>
        Histórico
      </button>
    </div>
  );
}

export interface TagPageProps {
  tagId: string;
  onSelectChapter(id: string): void;
  onSelectEntity(id: string): void;
}

export function TagPage({ tagId, onSelectChapter, onSelectEntity }: TagPageProps) {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  const tag = world?.tags.find((x) => x.id === tagId);
  if (!world || !tag) return null;
  return (
    <div className="tag-page">
      <h1>{tag.name}</h1>
      <ul>
        {world.chapters
          .filter((c) => c.tags.includes(tagId))
          .map((c) => (
            <li key={c.id}>
              <button type="button" onClick={() => onSelectChapter(c.id)}>
                {c.title || t.common.untitled}
              </button>
            </li>
          ))}
        {world.entities
          .filter((e) => e.tags.includes(tagId))
          .map((e) => (
            <li key={e.id}>
              <button type="button" onClick={() => onSelectEntity(e.id)}>
                {e.name}
              </button>
            </li>
          ))}
      </ul>
    </div>
  );
}

export interface TagInputProps {
  selectedTagIds: string[];
  onAdd(name: string): void;
  onRemove(tagId: string): void;
}

export function TagInput({ selectedTagIds, onAdd, onRemove }: TagInputProps) {
  const tags = kestrelStore((s) => s.kestrel?.tags ?? []);
  const [text, setText] = useState("");
  const add = () => {
    const name = text.trim();
    if (name === "") return;
    onAdd(name);
    setText("");
  };
  return (
    <div className="tag-input">
      {selectedTagIds.map((id) => (
        <button key={id} type="button" className="tag-chip" onClick={() => onRemove(id)}>
          {tags.find((tag) => tag.id === id)?.name ?? id}
        </button>
      ))}
      <input
        className="tag-input-field"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") add();
        }}
      />
      <button type="button" className="tag-input-add" onClick={add}>
        +
      </button>
    </div>
  );
}

export interface ShareCardModalProps {
  content: ShareCardContent;
  onClose(): void;
  onShared?(): void;
}

export function ShareCardModal({ content, onClose }: ShareCardModalProps) {
  const t = useMessages();
  return (
    <Modal title={content.attribution || content.kind} onClose={onClose}>
      <blockquote className="share-card-body">{content.body}</blockquote>
      <button type="button" className="form-button-secondary" onClick={onClose}>
        {t.common.cancel}
      </button>
    </Modal>
  );
}
