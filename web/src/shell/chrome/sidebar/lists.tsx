// The sidebar's three lists: the chapters (chosen, renamed in place, deleted),
// the categories with their entries, and the tags with their use counts.

import { memo, startTransition, useEffect, useMemo, useRef, useState } from "react";
import { Pencil, Plus, Trash } from "lucide-react";
import { getMessages, useMessages } from "../../../i18n";
import { kestrelStore } from "../../../store/kestrelStore";
import type { Category, Chapter, Entity, Tag } from "../../../store/records";
import { ItemButton } from "../../../ui/interaction";
import { Chevron, SectionHeader, TitledButton } from "./parts";
import { categoryRuns, chaptersInOrder, deleteChapterAsking, renamedTitle, tagUseCounts } from "./records";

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
const ChapterRow = memo(function ChapterRow(props: {
  id: string;
  title: string;
  selected: boolean;
  renameText: string | null;
  actions: ChapterRowActions;
}) {
  const { id, title, selected, renameText, actions } = props;
  const t = useMessages();
  const underRename = renameText !== null;
  const select = () => actions.select(id);
  return (
    <li className={selected ? "chapter-row active" : "chapter-row"} aria-current={selected || undefined}>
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
          {chapters.map((chapter) => (
            <ChapterRow
              key={chapter.id}
              id={chapter.id}
              title={chapter.title}
              selected={chapter.id === selectedChapterId}
              renameText={renaming?.id === chapter.id ? renaming.text : null}
              actions={actions}
            />
          ))}
        </ul>
      )}
    </section>
  );
});

export interface CategoryListProps {
  /** The world's id: a new one is a world just opened, whose entries are drawn in two frames. */
  worldId: string;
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
const EntityRow = memo(function EntityRow({
  id,
  name,
  active,
  onSelect,
}: {
  id: string;
  name: string;
  active: boolean;
  onSelect(id: string): void;
}) {
  const select = () => onSelect(id);
  return (
    <li className={active ? "active" : undefined} aria-current={active || undefined}>
      <ItemButton onClick={select}>{name}</ItemButton>
    </li>
  );
});

/** Entries are drawn in runs of this many: a change to one entry draws again its run only. */
const runLength = 100;

const EntityRun = memo(function EntityRun({
  run,
  selectedEntityId,
  onSelect,
}: {
  run: readonly Entity[];
  selectedEntityId: string | null;
  onSelect(id: string): void;
}) {
  return run.map((entity) => (
    <EntityRow
      key={entity.id}
      id={entity.id}
      name={entity.name}
      active={entity.id === selectedEntityId}
      onSelect={onSelect}
    />
  ));
});

interface CategoryGroupProps {
  category: Category;
  runs: readonly (readonly Entity[])[];
  /** How many of the runs are drawn (all but in the first frame of a world just opened). */
  drawnRuns: number;
  collapsed: boolean;
  selectedEntityId: string | null;
  collapsing: Collapsing;
  onSelectEntity(id: string): void;
  onAddEntity(categoryId: string): void;
  onEditCategory(category: Category): void;
}

const CategoryGroup = memo(function CategoryGroup(props: CategoryGroupProps) {
  const {
    category,
    runs,
    drawnRuns,
    collapsed,
    selectedEntityId,
    collapsing,
    onSelectEntity,
    onAddEntity,
    onEditCategory,
  } = props;
  const t = useMessages();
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
        <ul className="sidebar-list">
          {runs.length === 0 && <li className="sidebar-empty">{t.sidebar.noEntities}</li>}
          {runs.slice(0, drawnRuns).map((run, i) => (
            <EntityRun key={i} run={run} selectedEntityId={selectedEntityId} onSelect={onSelectEntity} />
          ))}
        </ul>
      )}
    </div>
  );
});

const noRuns: Entity[][] = [];

/** The entries drawn in the first frame of a world just opened: more than a sidebar shows. */
const firstFrameEntries = 200;

/**
 * How many entries the lists draw: for a world just opened (another id than
 * the last one drawn whole), the first `firstFrameEntries` in its first
 * frame and all of them from the frame after, made without holding the page
 * up. Drawing a thousand rows at once held the first frame of an open about
 * 100 ms, most of it the engine resolving every row's style.
 */
function useEntriesDrawn(worldId: string): number {
  const [drawnWhole, setDrawnWhole] = useState<string | null>(null);
  const whole = drawnWhole === worldId;
  useEffect(() => {
    if (whole) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // After the frame that shows the first rows, not within it.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => startTransition(() => setDrawnWhole(worldId)), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [whole, worldId]);
  return whole ? Infinity : firstFrameEntries;
}

/** How many of `runs` hold the first `entries` entries (a run begun is drawn whole). */
function runsHolding(runs: readonly (readonly Entity[])[], entries: number): number {
  let n = 0;
  for (let left = entries; n < runs.length && left > 0; n++) left -= runs[n].length;
  return n;
}

/**
 * Drawn again only when one of its props changes: a keystroke in a chapter
 * changes the world but none of these, and a world holds thousands of
 * entries. A keystroke in an entry's name draws again only that entry's run.
 */
export const CategoryList = memo(function CategoryList(props: CategoryListProps) {
  const {
    worldId,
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
  const previous = useRef<Map<string, Entity[][]>>(undefined);
  const runs = useMemo(
    () => (previous.current = categoryRuns(categories, entities, runLength, previous.current)),
    [categories, entities],
  );
  // The entries yet to be drawn, in the lists' order.
  let undrawn = useEntriesDrawn(worldId);
  const drawnRuns = (category: Category, runs: readonly (readonly Entity[])[]) => {
    if (collapsing.isCollapsed(category.id)) return 0;
    const n = runsHolding(runs, undrawn);
    for (let i = 0; i < n; i++) undrawn -= runs[i].length;
    return n;
  };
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
        categories.map((category) => {
          const categoryRuns = runs.get(category.id) ?? noRuns;
          return (
            <CategoryGroup
              key={category.id}
              category={category}
              runs={categoryRuns}
              drawnRuns={drawnRuns(category, categoryRuns)}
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
    <section className="sidebar-section">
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
