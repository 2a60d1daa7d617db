// The sidebar's three lists: the chapters (chosen, renamed in place, deleted),
// the categories with their entries, and the tags with their use counts.

import { memo, useMemo, useRef, useState } from "react";
import { Pencil, Plus, Trash } from "lucide-react";
import { getMessages, useMessages } from "../../../i18n";
import { kestrelStore } from "../../../store/kestrelStore";
import type { Category, Chapter, Entity, Tag } from "../../../store/records";
import { ItemButton } from "../../../ui/interaction";
import { Chevron, SectionHeader, TitledButton } from "./parts";
import { categoryRuns, chaptersInOrder, deleteChapterAsking, renamedTitle, tagUseCounts } from "./records";
import { skippedStyle, useRowWindow, useWatchedBlock, type RowPlace } from "./rowWindow";

/** Which sections and category groups are collapsed, and how to flip one. */
export interface Collapsing {
  isCollapsed(id: string): boolean;
  toggle(id: string): void;
}

export interface ChapterListProps {
  chapters: readonly Chapter[];
  selectedChapterId: string | null;
  collapsing: Collapsing;
  onSelect(id: string): void;
  onAdd(): void;
}

/** What a chapter's row does; the same object for the list's whole life. */
interface ChapterRowActions {
  select(id: string): void;
  startRename(id: string, title: string): void;
  editRename(id: string, text: string): void;
  commitRename(id: string, text: string): void;
  endRename(): void;
  remove(id: string): void;
}

const storedChapter = (id: string) => kestrelStore.getState().kestrel?.chapters.find((c) => c.id === id);

/** One chapter: drawn again only when its title, whether it is chosen or its rename text changes, not when its text does. */
const ChapterRow = memo(function ChapterRow(
  props: {
    id: string;
    title: string;
    selected: boolean;
    renameText: string | null;
    actions: ChapterRowActions;
  } & RowPlace,
) {
  const { id, title, selected, renameText, actions } = props;
  const t = useMessages();
  const underRename = renameText !== null;
  const select = () => actions.select(id);
  return (
    <li
      className={selected ? "chapter-row active" : "chapter-row"}
      aria-current={selected || undefined}
      aria-setsize={props["aria-setsize"]}
      aria-posinset={props["aria-posinset"]}
      style={skippedStyle(props.skipped)}
    >
      {underRename ? (
        <input
          className="chapter-rename-input"
          autoFocus
          value={renameText}
          onChange={(e) => actions.editRename(id, e.target.value)}
          aria-label={t.sidebar.renameChapter}
          onBlur={(e) => actions.commitRename(id, e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              actions.commitRename(id, e.currentTarget.value);
            } else if (e.key === "Escape") {
              actions.endRename();
            }
          }}
        />
      ) : (
        <ItemButton className="chapter-row-title" onClick={select} onDoubleClick={() => actions.startRename(id, title)}>
          {title || t.common.untitled}
        </ItemButton>
      )}
      {selected && !underRename && (
        <span className="chapter-row-actions">
          <TitledButton
            className="icon-button"
            title={t.sidebar.deleteChapter}
            icon={<Trash size={12} />}
            onClick={() => actions.remove(id)}
          />
        </span>
      )}
    </li>
  );
});

/**
 * Drawn again only when one of its props changes, and then each row only
 * when its own title or state does: a keystroke in an entry changes none
 * of them, and one in a chapter's text draws no row again.
 */
export const ChapterList = memo(function ChapterList({
  chapters: stored,
  selectedChapterId,
  collapsing,
  onSelect,
  onAdd,
}: ChapterListProps) {
  const t = useMessages();
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);
  // The rename in progress, as the field's handlers see it (a commit runs once).
  const activeRename = useRef<string | null>(null);
  const select = useRef(onSelect);
  select.current = onSelect;

  const [actions] = useState<ChapterRowActions>(() => {
    const endRename = () => {
      activeRename.current = null;
      setRenaming(null);
    };
    return {
      select: (id) => select.current(id),
      startRename: (id, title) => {
        activeRename.current = id;
        setRenaming({ id, text: title });
      },
      editRename: (id, text) => setRenaming({ id, text }),
      commitRename: (id, text) => {
        if (activeRename.current !== id) return;
        const title = renamedTitle(text, getMessages().common.untitled);
        const chapter = storedChapter(id);
        if (chapter && title !== chapter.title) kestrelStore.getState().updateChapter(id, { title });
        endRename();
      },
      endRename,
      remove: (id) => {
        const chapter = storedChapter(id);
        if (chapter) void deleteChapterAsking(chapter);
      },
    };
  });

  const chapters = useMemo(() => chaptersInOrder(stored), [stored]);
  const keys = useMemo(() => chapters.map((c) => c.id), [chapters]);
  // The chapter under rename stays in the page, its field focused, wherever the list is scrolled.
  const shown = useRowWindow(keys, renaming?.id ?? null);
  return (
    <section className="sidebar-section" ref={useWatchedBlock()}>
      <SectionHeader
        label={t.sidebar.chapters}
        collapsed={collapsing.isCollapsed("chapters")}
        onToggle={() => collapsing.toggle("chapters")}
        addTitle={t.sidebar.newChapter}
        onAdd={onAdd}
      />
      {!collapsing.isCollapsed("chapters") && (
        <ul className="sidebar-list" {...shown.listProps}>
          {chapters.length === 0 && <li className="sidebar-empty">{t.sidebar.noChapters}</li>}
          {shown.rows.map((i, at) => {
            const chapter = chapters[i];
            return (
              <ChapterRow
                key={chapter.id}
                id={chapter.id}
                title={chapter.title}
                selected={chapter.id === selectedChapterId}
                renameText={renaming?.id === chapter.id ? renaming.text : null}
                actions={actions}
                {...shown.place(at)}
              />
            );
          })}
        </ul>
      )}
    </section>
  );
});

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
const EntityRow = memo(function EntityRow(
  props: {
    id: string;
    name: string;
    active: boolean;
    onSelect(id: string): void;
  } & RowPlace,
) {
  const { id, name, active, onSelect } = props;
  const select = () => onSelect(id);
  return (
    <li
      className={active ? "active" : undefined}
      aria-current={active || undefined}
      aria-setsize={props["aria-setsize"]}
      aria-posinset={props["aria-posinset"]}
      style={skippedStyle(props.skipped)}
    >
      <ItemButton onClick={select}>{name}</ItemButton>
    </li>
  );
});

interface CategoryGroupProps {
  category: Category;
  entries: readonly Entity[];
  collapsed: boolean;
  selectedEntityId: string | null;
  collapsing: Collapsing;
  onSelectEntity(id: string): void;
  onAddEntity(categoryId: string): void;
  onEditCategory(category: Category): void;
}

const CategoryGroup = memo(function CategoryGroup(props: CategoryGroupProps) {
  const { category, entries, collapsed, selectedEntityId, collapsing, onSelectEntity, onAddEntity, onEditCategory } =
    props;
  const t = useMessages();
  const keys = useMemo(() => entries.map((e) => e.id), [entries]);
  const shown = useRowWindow(keys);
  return (
    <div className="category-group">
      <div className="sidebar-section-header">
        <button
          type="button"
          className="section-toggle category-label"
          aria-expanded={!collapsed}
          onClick={() => collapsing.toggle(category.id)}
        >
          <Chevron collapsed={collapsed} />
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
      {!collapsed && (
        <ul className="sidebar-list" {...shown.listProps}>
          {entries.length === 0 && <li className="sidebar-empty">{t.sidebar.noEntities}</li>}
          {shown.rows.map((i, at) => {
            const entity = entries[i];
            return (
              <EntityRow
                key={entity.id}
                id={entity.id}
                name={entity.name}
                active={entity.id === selectedEntityId}
                onSelect={onSelectEntity}
                {...shown.place(at)}
              />
            );
          })}
        </ul>
      )}
    </div>
  );
});

const noEntries: Entity[] = [];

/**
 * Drawn again only when one of its props changes: a keystroke in a chapter
 * changes the world but none of these, and a world holds thousands of
 * entries. A keystroke in an entry's name draws again only that entry's run.
 */
export const CategoryList = memo(function CategoryList(props: CategoryListProps) {
  const {
    categories,
    entities,
    selectedEntityId,
    collapsing,
    onSelectEntity,
    onAddEntity,
    onCreateCategory,
    onEditCategory,
  } = props;
  const t = useMessages();
  // Each category's entries in one run: the same array while none of them changes.
  const previous = useRef<Map<string, Entity[][]>>(undefined);
  const runs = useMemo(
    () => (previous.current = categoryRuns(categories, entities, Infinity, previous.current)),
    [categories, entities],
  );
  return (
    <section className="sidebar-section" ref={useWatchedBlock()}>
      <SectionHeader
        label={t.sidebar.categories}
        collapsed={collapsing.isCollapsed("categories")}
        onToggle={() => collapsing.toggle("categories")}
        addTitle={t.sidebar.newCategory}
        onAdd={onCreateCategory}
      />
      {!collapsing.isCollapsed("categories") &&
        categories.map((category) => {
          return (
            <CategoryGroup
              key={category.id}
              category={category}
              entries={runs.get(category.id)?.[0] ?? noEntries}
              collapsed={collapsing.isCollapsed(category.id)}
              selectedEntityId={selectedEntityId}
              collapsing={collapsing}
              onSelectEntity={onSelectEntity}
              onAddEntity={onAddEntity}
              onEditCategory={onEditCategory}
            />
          );
        })}
    </section>
  );
});

export interface TagListProps {
  tags: readonly Tag[];
  chapters: readonly Chapter[];
  entities: readonly Entity[];
  selectedTagId: string | null;
  collapsing: Collapsing;
  onSelect(id: string): void;
}

const TagChip = memo(function TagChip({
  tag,
  count,
  active,
  onSelect,
}: {
  tag: Tag;
  count: number;
  active: boolean;
  onSelect(id: string): void;
}) {
  const select = () => onSelect(tag.id);
  return (
    <li className={active ? "tag-chip active" : "tag-chip"} aria-current={active || undefined}>
      <ItemButton onClick={select}>
        {tag.name} <span className="tag-count">{count}</span>
      </ItemButton>
    </li>
  );
});

/** Drawn again only when one of its props changes; its chips only when their tag or count does. */
export const TagList = memo(function TagList({
  tags,
  chapters,
  entities,
  selectedTagId,
  collapsing,
  onSelect,
}: TagListProps) {
  const t = useMessages();
  const inChapters = useMemo(() => tagUseCounts(chapters), [chapters]);
  const inEntities = useMemo(() => tagUseCounts(entities), [entities]);
  return (
    <section className="sidebar-section" ref={useWatchedBlock()}>
      <SectionHeader
        label={t.sidebar.tags}
        collapsed={collapsing.isCollapsed("tags")}
        onToggle={() => collapsing.toggle("tags")}
      />
      {!collapsing.isCollapsed("tags") && (
        <ul className="sidebar-list sidebar-tags">
          {tags.length === 0 && <li className="sidebar-empty">{t.sidebar.noTags}</li>}
          {tags.map((tag) => (
            <TagChip
              key={tag.id}
              tag={tag}
              count={(inChapters.get(tag.id) ?? 0) + (inEntities.get(tag.id) ?? 0)}
              active={tag.id === selectedTagId}
              onSelect={onSelect}
            />
          ))}
        </ul>
      )}
    </section>
  );
});
