// The bar across the top of the shell: the world's name with its unsaved
// mark, the Publish and Search buttons, and the project menu.

import { useEffect, useRef, useState, type FocusEvent, type ReactNode, type RefObject } from "react";
import { BookOpen, EllipsisVertical, Search } from "lucide-react";
import { useMessages } from "../../i18n";
import { announce } from "../../ui/announcer";
import { useReturnFocus } from "../../ui/focusTrap";

export interface TopBarProps {
  kestrelName: string;
  isDirty: boolean;
  bookOpen: boolean;
  searchOpen: boolean;
  onOpenBook(): void;
  onOpenSearch(): void;
  onNew(): void;
  onOpen(): void;
  onSave(): void;
  onSaveAs(): void;
  onDuplicate(): void;
  onExportEpub(): void;
  onOpenHelp(): void;
  onDelete(): void;
}

/**
 * The project menu's items: closed (an item chosen, Escape, a click beside
 * it) with the focus inside, it gives the focus back to the menu's button;
 * the focus leaving it for anything else (Tab past its last item) closes it,
 * since its scrim covers the rest of the window.
 */
function ProjectMenuDropdown({
  button,
  onClose,
  children,
}: {
  button: RefObject<HTMLButtonElement | null>;
  onClose(): void;
  children: ReactNode;
}) {
  const dropdown = useRef<HTMLDivElement>(null);
  useReturnFocus(dropdown, button);
  const onBlur = (event: FocusEvent<HTMLDivElement>) => {
    const to = event.relatedTarget;
    if (to instanceof Node && !dropdown.current?.contains(to) && to !== button.current) onClose();
  };
  return (
    <div ref={dropdown} className="project-menu-dropdown" onBlur={onBlur}>
      {children}
    </div>
  );
}

export function TopBar(props: TopBarProps) {
  const t = useMessages();
  const [menuOpen, setMenuOpen] = useState(false);
  const menuButton = useRef<HTMLButtonElement>(null);

  // The unsaved mark is said as it comes and goes.
  const wasDirty = useRef(props.isDirty);
  useEffect(() => {
    if (wasDirty.current === props.isDirty) return;
    wasDirty.current = props.isDirty;
    announce(props.isDirty ? t.topBar.unsaved : t.topBar.saved);
  }, [props.isDirty, t]);

  useEffect(() => {
    if (!menuOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setMenuOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [menuOpen]);

  // The menu is gone before the action asks or opens anything.
  const choose = (action: () => void) => () => {
    setMenuOpen(false);
    action();
  };
  const item = (text: string, action: () => void, extra?: string) => (
    <button
      type="button"
      className={extra ? `project-menu-item ${extra}` : "project-menu-item"}
      onClick={choose(action)}
    >
      {text}
    </button>
  );
  const publish = t.publish.open;

  return (
    <header className="top-bar">
      <span className="kestrel-name">
        {props.kestrelName}
        {props.isDirty && <span className="dirty-dot" title={t.topBar.unsaved} />}
      </span>
      <button
        type="button"
        className={props.bookOpen ? "top-bar-search active" : "top-bar-search"}
        title={publish}
        aria-label={publish}
        onClick={() => props.onOpenBook()}
      >
        <BookOpen size={13} />
        <span className="top-bar-search-label">{publish}</span>
      </button>
      <div style={{ flex: 1 }} />
      <button
        type="button"
        className={props.searchOpen ? "top-bar-search active" : "top-bar-search"}
        title={t.sidebar.search}
        aria-label={t.sidebar.search}
        onClick={() => props.onOpenSearch()}
      >
        <Search size={13} />
        <span className="top-bar-search-label">{t.sidebar.search}</span>
      </button>
      <div className="project-menu">
        <button
          type="button"
          ref={menuButton}
          className="project-menu-button"
          aria-label={t.topBar.projectMenu}
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          <EllipsisVertical size={16} />
        </button>
        {menuOpen && (
          <>
            <div className="project-menu-scrim" onClick={() => setMenuOpen(false)} />
            <ProjectMenuDropdown button={menuButton} onClose={() => setMenuOpen(false)}>
              {item(t.topBar.newKestrel, props.onNew)}
              {item(t.topBar.open, props.onOpen)}
              {item(t.topBar.save, props.onSave)}
              {item(t.topBar.saveAs, props.onSaveAs)}
              <div className="project-menu-divider" />
              {item(t.topBar.duplicate, props.onDuplicate)}
              {item(t.topBar.exportEpub, props.onExportEpub, "project-menu-item-highlight")}
              <div className="project-menu-divider" />
              {item(t.topBar.help, props.onOpenHelp)}
              <div className="project-menu-divider" />
              {item(t.topBar.deleteKestrel, props.onDelete, "project-menu-item-danger")}
            </ProjectMenuDropdown>
          </>
        )}
      </div>
    </header>
  );
}
