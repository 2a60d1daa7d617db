// The sidebar's three lists: the chapters (chosen, renamed in place, deleted),
// the categories with their entries, and the tags with their use counts.

import { memo, useRef, useState } from "react";
import { Pencil, Plus, Trash } from "lucide-react";
import { getMessages, useMessages } from "../../../i18n";
import { kestrelStore } from "../../../store/kestrelStore";
import type { Category, Chapter, Entity, World } from "../../../store/records";
import { buttonRoleProps } from "../../../ui/interaction";
import { Chevron, SectionHeader, TitledButton } from "./parts";
import { categoryGroups, chaptersInOrder, deleteChapterAsking, renamedTitle, tagUseCount } from "./records";

/** Which sections and category groups are collapsed, and how to flip one. */
export interface Collapsing {
  isCollapsed(id: string): boolean;
  toggle(id: string): void;
}

export interface ChapterListProps {
  world: World;
  selectedChapterId: string | null;
  collapsing: Collapsing;
  onSelect(id: string): void;
  onAdd(): void;
}

export function ChapterList({ world, selectedChapterId, collapsing, onSelect, onAdd }: ChapterListProps) {
  const t = useMessages();
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);
  // The rename in progress, as the field's handlers see it (a commit runs once).
  const activeRename = useRef<string | null>(null);

  const startRename = (chapter: Chapter) => {
    activeRename.current = chapter.id;
    setRenaming({ id: chapter.id, text: chapter.title });
  };
  const endRename = () => {
    activeRename.current = null;
    setRenaming(null);
  };
  const commitRename = (chapter: Chapter, text: string) => {
    if (activeRename.current !== chapter.id) return;
    const title = renamedTitle(text, getMessages().common.untitled);
    if (title !== chapter.title) kestrelStore.getState().updateChapter(chapter.id, { title });
    endRename();
  };

  const chapters = chaptersInOrder(world.chapters);
  return (
    <section className="sidebar-section">
      <SectionHeader
        label={t.sidebar.chapters}
        collapsed={collapsing.isCollapsed("chapters")}
        onToggle={() => collapsing.toggle("chapters")}
        addTitle={t.sidebar.newChapter}
        onAdd={onAdd}
      />
      {!collapsing.isCollapsed("chapters") && (
        <ul className="sidebar-list">
          {chapters.length === 0 && <li className="sidebar-empty">{t.sidebar.noChapters}</li>}
          {chapters.map((chapter) => {
            const selected = chapter.id === selectedChapterId;
            const underRename = renaming?.id === chapter.id;
            const select = () => onSelect(chapter.id);
            return (
              <li
                key={chapter.id}
                className={selected ? "chapter-row active" : "chapter-row"}
                {...buttonRoleProps(select)}
                onClick={select}
                onDoubleClick={() => startRename(chapter)}
              >
                {underRename ? (
                  <input
                    className="chapter-rename-input"
                    autoFocus
                    value={renaming.text}
                    onChange={(e) => setRenaming({ id: chapter.id, text: e.target.value })}
                    onClick={(e) => e.stopPropagation()}
                    onDoubleClick={(e) => e.stopPropagation()}
                    onBlur={(e) => commitRename(chapter, e.currentTarget.value)}
                    onKeyDown={(e) => {
                      if (e.key === "Enter") {
                        e.preventDefault();
                        commitRename(chapter, e.currentTarget.value);
                      } else if (e.key === "Escape") {
                        endRename();
                      }
                    }}
                  />
                ) : (
                  <span className="chapter-row-title">{chapter.title || t.common.untitled}</span>
                )}
                {selected && !underRename && (
                  <span
                    className="chapter-row-actions"
                    onClick={(e) => e.stopPropagation()}
                    onDoubleClick={(e) => e.stopPropagation()}
                  >
                    <TitledButton
                      className="icon-button"
                      title={t.sidebar.deleteChapter}
                      icon={<Trash size={12} />}
                      onClick={() => void deleteChapterAsking(chapter)}
                    />
                  </span>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

export interface CategoryListProps {
  categories: readonly Category[];
  entities: readonly Entity[];
  selectedEntityId: string | null;
  collapsing: Collapsing;
  onSelectEntity(id: string): void;
  onAddEntity(categoryId: string): void;
  onCreateCategory(): void;
  onEditCategory(category: Category): void;
}

/** One entry of a category: drawn again only when its name or whether it is chosen changes, not for every keystroke in another entry's name. */
const EntityRow = memo(function EntityRow({ id, name, active, onSelect }: { id: string; name: string; active: boolean; onSelect(id: string): void }) {
  const select = () => onSelect(id);
  return (
    <li className={active ? "active" : undefined} {...buttonRoleProps(select)} onClick={select}>
      {name}
    </li>
  );
});

/**
 * Drawn again only when one of its props changes: a keystroke in a chapter
 * changes the world but none of these, and a world holds hundreds of entries.
 */
export const CategoryList = memo(function CategoryList(props: CategoryListProps) {
  const { categories, entities: allEntities, selectedEntityId, collapsing, onSelectEntity, onAddEntity, onCreateCategory, onEditCategory } = props;
  const t = useMessages();
  return (
    <section className="sidebar-section">
      <SectionHeader
        label={t.sidebar.categories}
        collapsed={collapsing.isCollapsed("categories")}
        onToggle={() => collapsing.toggle("categories")}
        addTitle={t.sidebar.newCategory}
        onAdd={onCreateCategory}
      />
      {!collapsing.isCollapsed("categories") &&
        categoryGroups(categories, allEntities).map(({ category, entities }) => {
          const groupCollapsed = collapsing.isCollapsed(category.id);
          return (
            <div className="category-group" key={category.id}>
              <div className="sidebar-section-header">
                <button
                  type="button"
                  className="section-toggle category-label"
                  aria-expanded={!groupCollapsed}
                  onClick={() => collapsing.toggle(category.id)}
                >
                  <Chevron collapsed={groupCollapsed} />
                  <span className="category-dot" style={{ background: category.color }} />
                  {category.name}
                </button>
                <span style={{ display: "flex", gap: 4 }}>
                  <TitledButton
                    className="icon-button"
                    title={t.sidebar.editCategory(category.name)}
                    icon={<Pencil size={12} />}
                    onClick={() => onEditCategory(category)}
                  />
                  <TitledButton
                    className="icon-button"
                    title={t.sidebar.newEntityIn(category.name)}
                    icon={<Plus size={14} />}
                    onClick={() => onAddEntity(category.id)}
                  />
                </span>
              </div>
              {!groupCollapsed && (
                <ul className="sidebar-list">
                  {entities.length === 0 && <li className="sidebar-empty">{t.sidebar.noEntities}</li>}
                  {entities.map((entity) => (
                    <EntityRow key={entity.id} id={entity.id} name={entity.name} active={entity.id === selectedEntityId} onSelect={onSelectEntity} />
                  ))}
                </ul>
              )}
            </div>
          );
        })}
    </section>
  );
});

export interface TagListProps {
  world: World;
  selectedTagId: string | null;
  collapsing: Collapsing;
  onSelect(id: string): void;
}

export function TagList({ world, selectedTagId, collapsing, onSelect }: TagListProps) {
  const t = useMessages();
  return (
    <section className="sidebar-section">
      <SectionHeader label={t.sidebar.tags} collapsed={collapsing.isCollapsed("tags")} onToggle={() => collapsing.toggle("tags")} />
      {!collapsing.isCollapsed("tags") && (
        <ul className="sidebar-list sidebar-tags">
          {world.tags.length === 0 && <li className="sidebar-empty">{t.sidebar.noTags}</li>}
          {world.tags.map((tag) => {
            const select = () => onSelect(tag.id);
            return (
              <li
                key={tag.id}
                className={tag.id === selectedTagId ? "tag-chip active" : "tag-chip"}
                {...buttonRoleProps(select)}
                onClick={select}
              >
                {tag.name} <span className="tag-count">{tagUseCount(world, tag.id)}</span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
