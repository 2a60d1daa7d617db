// The left column of the shell: the world's chapters, its categories with
// their entries, and its tags (./lists), the links to the other pages, and
// the category dialog. At 900 pixels or less it becomes an icon rail with a
// drawer that holds the full column (./rail).

import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { ChartColumn, House, Settings, Waypoints } from "lucide-react";
import { useMessages } from "../../../i18n";
import { kestrelStore } from "../../../store/kestrelStore";
import type { Category } from "../../../store/records";
import { useNarrowLayout } from "../../../ui/interaction";
import { Modal } from "../../../ui/Modal";
import { SidebarNavigation } from "../../../ui/pageFocus";
import { CategoryForm } from "../CategoryForm";
import { useCollapsedSections } from "../collapsedSections";
import { CategoryList, ChapterList, TagList, type Collapsing } from "./lists";
import { LinkButton } from "./parts";
import { SidebarRail, useDrawer } from "./rail";
import { deleteCategoryAsking } from "./records";
import { SidebarScroll, SidebarScrollContext } from "./rowWindow";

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
  /** Shown in place of the three lists (which stay, hidden) while the publish view is open. */
  publishRail?: ReactNode;
}

type CategoryDialog = { mode: "create" } | { mode: "edit"; category: Category } | null;

export function Sidebar(props: SidebarProps) {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  const narrow = useNarrowLayout();
  const { collapsed, toggleSection } = useCollapsedSections();
  const [dialog, setDialog] = useState<CategoryDialog>(null);
  const drawer = useDrawer(narrow);
  const [scroll] = useState(() => new SidebarScroll());
  const closeDialog = useCallback(() => setDialog(null), []);
  // The lists' props stay the same objects while what they show is the same,
  // so that a list is not drawn again on each change of the world.
  const latest = useRef({ props, away: drawer.away });
  latest.current = { props, away: drawer.away };
  const collapsing: Collapsing = useMemo(
    () => ({ isCollapsed: (id) => collapsed.has(id), toggle: toggleSection }),
    [collapsed, toggleSection],
  );
  const categoryActions = useMemo(
    () => ({
      onSelectEntity: (id: string) => latest.current.away(() => latest.current.props.onSelectEntity(id))(),
      onAddEntity: (id: string) => latest.current.props.onAddEntity(id),
      onCreateCategory: () => setDialog({ mode: "create" }),
      onEditCategory: (category: Category) => setDialog({ mode: "edit", category }),
    }),
    [],
  );
  const listActions = useMemo(
    () => ({
      onSelectChapter: (id: string) => latest.current.away(() => latest.current.props.onSelectChapter(id))(),
      onAddChapter: () => latest.current.props.onAddChapter(),
      onSelectTag: (id: string) => latest.current.away(() => latest.current.props.onSelectTag(id))(),
    }),
    [],
  );

  if (!world) return null;

  const { away } = drawer;
  // The settings link is drawn in a bordered box, the others as plain links.
  const footerLinks: [active: boolean, icon: ReactNode, text: string, open: () => void, boxed?: boolean][] = [
    [props.mapOpen, <Waypoints size={13} />, t.sidebar.map, props.onOpenMap],
    [props.statsOpen, <ChartColumn size={13} />, t.sidebar.stats, props.onOpenStats],
    [props.settingsOpen, <Settings size={13} />, t.sidebar.settings, props.onOpenSettings, true],
  ];
  const asideClass = narrow ? `sidebar sidebar-drawer${drawer.open ? " open" : ""}` : "sidebar";

  return (
    <>
      {narrow && (
        <SidebarRail
          drawerOpen={drawer.open}
          menuButton={drawer.opener}
          overviewOpen={props.overviewOpen}
          searchOpen={props.searchOpen}
          onOpenDrawer={drawer.show}
          onOpenOverview={away(props.onOpenOverview)}
          onOpenSearch={away(props.onOpenSearch)}
          onAddChapter={props.onAddChapter}
        />
      )}
      {narrow && drawer.open && <div className="sidebar-scrim" onClick={drawer.hide} />}
      {/* The closed drawer lies beside the window: out of the Tab order and of what a screen reader reads. */}
      <aside ref={drawer.panel} className={asideClass} inert={(narrow && !drawer.open) || undefined}>
        <div className="sidebar-nav" ref={scroll.attach}>
          {!narrow && (
            <LinkButton
              className="sidebar-nav-link"
              active={props.overviewOpen}
              icon={<House size={13} />}
              text={t.sidebar.overview}
              onClick={props.onOpenOverview}
            />
          )}
          <SidebarNavigation value={away}>{props.publishRail}</SidebarNavigation>
          {/* Hidden rather than unmounted under the publish rail: drawing every
              row again on leaving the publish view held the page for about a
              second with thousands of entries. */}
          <div className="sidebar-lists" hidden={props.publishRail !== undefined}>
            <SidebarScrollContext value={scroll}>
              <ChapterList
                chapters={world.chapters}
                selectedChapterId={props.selectedChapterId}
                collapsing={collapsing}
                onSelect={listActions.onSelectChapter}
                onAdd={listActions.onAddChapter}
              />
              <CategoryList
                categories={world.categories}
                entities={world.entities}
                selectedEntityId={props.selectedEntityId}
                collapsing={collapsing}
                {...categoryActions}
              />
              <TagList
                tags={world.tags}
                chapters={world.chapters}
                entities={world.entities}
                selectedTagId={props.selectedTagId}
                collapsing={collapsing}
                onSelect={listActions.onSelectTag}
              />
            </SidebarScrollContext>
          </div>
        </div>
        <div className="sidebar-footer">
          {footerLinks.map(([active, icon, text, open, boxed]) => (
            <LinkButton
              key={text}
              className={boxed ? "sidebar-search-button" : "sidebar-nav-link"}
              active={active}
              icon={icon}
              text={text}
              onClick={away(open)}
            />
          ))}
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
