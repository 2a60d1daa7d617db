// The left column of the shell: the world's chapters, its categories with
// their entries, and its tags, the links to the other pages, and the
// creation and editing of chapters and categories. At 900 pixels or less it
// becomes an icon rail with a drawer that holds the full column.

import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { ChartColumn, ChevronDown, House, Menu, Pencil, Plus, Search, Settings, Trash, Waypoints } from "lucide-react";
import { useMessages, getMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import type { Category, Chapter, Entity, World } from "../../store/records";
import { confirmDialog } from "../../ui/dialogs";
import { buttonRoleProps, useNarrowLayout } from "../../ui/interaction";
import { Modal } from "../../ui/Modal";
import { CategoryForm } from "./CategoryForm";
import { useCollapsedSections } from "./collapsedSections";

export interface SidebarProps {
  selectedChapterId: string | null;
  selectedEntityId: string | null;
  selectedTagId: string | null;
  overviewOpen: boolean;
  searchOpen: boolean;
  mapOpen: boolean;
  statsOpen: boolean;
  settingsOpen: boolean;
  onOpenOverview(): void;
  onOpenSearch(): void;
  onOpenMap(): void;
  onOpenStats(): void;
  onOpenSettings(): void;
  onSelectChapter(id: string): void;
  onSelectEntity(id: string): void;
  onSelectTag(id: string): void;
  onAddChapter(): void;
  onAddEntity(categoryId: string): void;
  /** Shown in place of the three lists while the publish view is open. */
  publishRail?: ReactNode;
}

/** Chapters by `order`, a stable sort: equal orders keep their stored order. */
export function chaptersInOrder(chapters: readonly Chapter[]): Chapter[] {
  return chapters
    .map((chapter, index) => ({ chapter, index }))
    .sort((a, b) => a.chapter.order - b.chapter.order || a.index - b.index)
    .map((x) => x.chapter);
}

/** Each category in stored order with its entries in stored order; entries of a missing category are in no group. */
export function categoryGroups(world: World): { category: Category; entities: Entity[] }[] {
  return world.categories.map((category) => ({
    category,
    entities: world.entities.filter((e) => e.categoryId === category.id),
  }));
}

/** How many chapters and entries carry the tag. */
export function tagUseCount(world: World, tagId: string): number {
  const carries = (r: { tags: readonly string[] }) => r.tags.includes(tagId);
  return world.chapters.filter(carries).length + world.entities.filter(carries).length;
}

/** The title a rename commits: the trimmed text, or the untitled text when nothing is left. */
export function renamedTitle(text: string, untitled: string): string {
  const trimmed = text.trim();
  return trimmed === "" ? untitled : trimmed;
}

/** Asks before deleting a chapter, then deletes it. */
export async function deleteChapterAsking(chapter: Chapter): Promise<void> {
  const t = getMessages();
  const yes = await confirmDialog(t.dialogs.deleteChapterBody(chapter.title), {
    title: t.dialogs.deleteChapterTitle,
    kind: "warning",
  });
  if (yes) kestrelStore.getState().deleteChapter(chapter.id);
}

/** Asks before deleting a category and its entries; true when it was deleted. */
export async function deleteCategoryAsking(category: Category): Promise<boolean> {
  const t = getMessages();
  const world = kestrelStore.getState().kestrel;
  const count = world ? world.entities.filter((e) => e.categoryId === category.id).length : 0;
  const body =
    count > 0 ? t.dialogs.deleteCategoryWithEntities(category.name, count) : t.dialogs.deleteCategoryBody(category.name);
  const yes = await confirmDialog(body, { title: t.dialogs.deleteCategoryTitle, kind: "warning" });
  if (yes) kestrelStore.getState().deleteCategory(category.id);
  return yes;
}

function Chevron({ collapsed }: { collapsed: boolean }) {
  return <ChevronDown size={12} className={collapsed ? "section-chevron collapsed" : "section-chevron"} />;
}

const marked = (base: string, active: boolean) => (active ? `${base} active` : base);

/** A button with a leading icon and a text: the links of the sidebar. */
function LinkButton(props: { className: string; active: boolean; icon: ReactNode; text: string; onClick(): void }) {
  return (
    <button type="button" className={marked(props.className, props.active)} onClick={() => props.onClick()}>
      {props.icon} {props.text}
    </button>
  );
}

/** An icon-only button titled and labelled with its text. */
function TitledButton(props: { className: string; title: string; icon: ReactNode; onClick(): void }) {
  return (
    <button
      type="button"
      className={props.className}
      title={props.title}
      aria-label={props.title}
      onClick={() => props.onClick()}
    >
      {props.icon}
    </button>
  );
}

export interface SectionToggleProps {
  label: string;
  collapsed: boolean;
  onToggle(): void;
}

export function SectionToggle({ label, collapsed, onToggle }: SectionToggleProps) {
  return (
    <button type="button" className="section-toggle" aria-expanded={!collapsed} onClick={onToggle}>
      <Chevron collapsed={collapsed} />
      <h2>{label}</h2>
    </button>
  );
}

type CategoryDialog = { mode: "create" } | { mode: "edit"; category: Category } | null;

export function Sidebar(props: SidebarProps) {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  const narrow = useNarrowLayout();
  const { collapsed, toggleSection } = useCollapsedSections();
  const [dialog, setDialog] = useState<CategoryDialog>(null);
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);
  const [drawerOpen, setDrawerOpen] = useState(false);
  // The rename in progress, as the field's handlers see it (a commit runs once).
  const activeRename = useRef<string | null>(null);

  useEffect(() => {
    if (!drawerOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setDrawerOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [drawerOpen]);

  const closeDialog = useCallback(() => setDialog(null), []);

  if (!world) return null;

  // Navigations that also put the drawer away.
  const away = (action: () => void) => () => {
    setDrawerOpen(false);
    action();
  };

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
  const isCollapsed = (id: string) => collapsed.has(id);

  /** A fixed section's heading, with its plus button when it has one. */
  const sectionHeader = (id: string, label: string, addTitle?: string, onAdd?: () => void) => (
    <div className="sidebar-section-header">
      <SectionToggle label={label} collapsed={isCollapsed(id)} onToggle={() => toggleSection(id)} />
      {addTitle && onAdd && (
        <TitledButton className="icon-button" title={addTitle} icon={<Plus size={14} />} onClick={onAdd} />
      )}
    </div>
  );

  const chapterSection = (
    <section className="sidebar-section">
      {sectionHeader("chapters", t.sidebar.chapters, t.sidebar.newChapter, () => props.onAddChapter())}
      {!isCollapsed("chapters") && (
        <ul className="sidebar-list">
          {chapters.length === 0 && <li className="sidebar-empty">{t.sidebar.noChapters}</li>}
          {chapters.map((chapter) => {
            const selected = chapter.id === props.selectedChapterId;
            const underRename = renaming?.id === chapter.id;
            const select = away(() => props.onSelectChapter(chapter.id));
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

  const categorySection = (
    <section className="sidebar-section">
      {sectionHeader("categories", t.sidebar.categories, t.sidebar.newCategory, () => setDialog({ mode: "create" }))}
      {!isCollapsed("categories") &&
        categoryGroups(world).map(({ category, entities }) => {
          const groupCollapsed = isCollapsed(category.id);
          return (
            <div className="category-group" key={category.id}>
              <div className="sidebar-section-header">
                <button
                  type="button"
                  className="section-toggle category-label"
                  aria-expanded={!groupCollapsed}
                  onClick={() => toggleSection(category.id)}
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
                    onClick={() => setDialog({ mode: "edit", category })}
                  />
                  <TitledButton
                    className="icon-button"
                    title={t.sidebar.newEntityIn(category.name)}
                    icon={<Plus size={14} />}
                    onClick={() => props.onAddEntity(category.id)}
                  />
                </span>
              </div>
              {!groupCollapsed && (
                <ul className="sidebar-list">
                  {entities.length === 0 && <li className="sidebar-empty">{t.sidebar.noEntities}</li>}
                  {entities.map((entity) => {
                    const select = away(() => props.onSelectEntity(entity.id));
                    return (
                      <li
                        key={entity.id}
                        className={entity.id === props.selectedEntityId ? "active" : undefined}
                        {...buttonRoleProps(select)}
                        onClick={select}
                      >
                        {entity.name}
                      </li>
                    );
                  })}
                </ul>
              )}
            </div>
          );
        })}
    </section>
  );

  const tagSection = (
    <section className="sidebar-section">
      {sectionHeader("tags", t.sidebar.tags)}
      {!isCollapsed("tags") && (
        <ul className="sidebar-list sidebar-tags">
          {world.tags.length === 0 && <li className="sidebar-empty">{t.sidebar.noTags}</li>}
          {world.tags.map((tag) => {
            const select = away(() => props.onSelectTag(tag.id));
            return (
              <li
                key={tag.id}
                className={tag.id === props.selectedTagId ? "tag-chip active" : "tag-chip"}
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

  const asideClass = narrow ? `sidebar sidebar-drawer${drawerOpen ? " open" : ""}` : "sidebar";

  return (
    <>
      {narrow && (
        <nav className="sidebar-rail">
          <TitledButton
            className={marked("rail-button", drawerOpen)}
            title={t.sidebar.openMenu}
            icon={<Menu size={18} />}
            onClick={() => setDrawerOpen(true)}
          />
          <TitledButton
            className={marked("rail-button", props.overviewOpen)}
            title={t.sidebar.overview}
            icon={<House size={17} />}
            onClick={away(props.onOpenOverview)}
          />
          <TitledButton
            className={marked("rail-button", props.searchOpen)}
            title={t.sidebar.search}
            icon={<Search size={17} />}
            onClick={away(props.onOpenSearch)}
          />
          <div style={{ flex: 1 }} />
          <TitledButton
            className="rail-button"
            title={t.sidebar.newChapter}
            icon={<Plus size={18} />}
            onClick={props.onAddChapter}
          />
        </nav>
      )}
      {narrow && drawerOpen && <div className="sidebar-scrim" onClick={() => setDrawerOpen(false)} />}
      <aside className={asideClass}>
        <div className="sidebar-nav">
          {!narrow && (
            <LinkButton
              className="sidebar-nav-link"
              active={props.overviewOpen}
              icon={<House size={13} />}
              text={t.sidebar.overview}
              onClick={props.onOpenOverview}
            />
          )}
          {props.publishRail ?? (
            <>
              {chapterSection}
              {categorySection}
              {tagSection}
            </>
          )}
        </div>
        <div className="sidebar-footer">
          <LinkButton
            className="sidebar-nav-link"
            active={props.mapOpen}
            icon={<Waypoints size={13} />}
            text={t.sidebar.map}
            onClick={away(props.onOpenMap)}
          />
          <LinkButton
            className="sidebar-nav-link"
            active={props.statsOpen}
            icon={<ChartColumn size={13} />}
            text={t.sidebar.stats}
            onClick={away(props.onOpenStats)}
          />
          <LinkButton
            className="sidebar-search-button"
            active={props.settingsOpen}
            icon={<Settings size={13} />}
            text={t.sidebar.settings}
            onClick={away(props.onOpenSettings)}
          />
        </div>
        {dialog?.mode === "create" && (
          <Modal title={t.category.newCategory} onClose={closeDialog}>
            <CategoryForm
              onSubmit={(name, color, fieldTemplate) => {
                kestrelStore.getState().addCategory(name, color, fieldTemplate);
                closeDialog();
              }}
            />
          </Modal>
        )}
        {dialog?.mode === "edit" && (
          <Modal title={t.category.editCategory} onClose={closeDialog}>
            <CategoryForm
              initialName={dialog.category.name}
              initialColor={dialog.category.color}
              initialFieldTemplate={dialog.category.fieldTemplate ?? []}
              onSubmit={(name, color, fieldTemplate) => {
                kestrelStore.getState().updateCategory(dialog.category.id, { name, color, fieldTemplate });
                closeDialog();
              }}
              onDelete={() => {
                void deleteCategoryAsking(dialog.category).then((deleted) => {
                  if (deleted) closeDialog();
                });
              }}
            />
          </Modal>
        )}
      </aside>
    </>
  );
}
