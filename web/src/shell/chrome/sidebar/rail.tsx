// The narrow layout's icon rail (900 pixels or less), and the drawer that
// holds the full column there.

import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { House, Menu, Plus, Search } from "lucide-react";
import { useMessages } from "../../../i18n";
import { focusPageHeading } from "../../../ui/pageFocus";
import { marked, TitledButton } from "./parts";

export interface SidebarRailProps {
  drawerOpen: boolean;
  /** The menu button, to which the focus comes back when the drawer closes. */
  menuButton: RefObject<HTMLButtonElement | null>;
  overviewOpen: boolean;
  searchOpen: boolean;
  onOpenDrawer(): void;
  onOpenOverview(): void;
  onOpenSearch(): void;
  onAddChapter(): void;
}

export function SidebarRail(props: SidebarRailProps) {
  const t = useMessages();
  return (
    <nav className="sidebar-rail">
      <TitledButton
        ref={props.menuButton}
        className={marked("rail-button", props.drawerOpen)}
        title={t.sidebar.openMenu}
        expanded={props.drawerOpen}
        icon={<Menu size={18} />}
        onClick={props.onOpenDrawer}
      />
      <TitledButton
        className={marked("rail-button", props.overviewOpen)}
        title={t.sidebar.overview}
        icon={<House size={17} />}
        onClick={props.onOpenOverview}
      />
      <TitledButton
        className={marked("rail-button", props.searchOpen)}
        title={t.sidebar.search}
        icon={<Search size={17} />}
        onClick={props.onOpenSearch}
      />
      <div style={{ flex: 1 }} />
      <TitledButton
        className="rail-button"
        title={t.sidebar.newChapter}
        icon={<Plus size={18} />}
        onClick={props.onAddChapter}
      />
    </nav>
  );
}

/** What can take the focus in the drawer. */
const drawerControls =
  'button:not(:disabled), [href], input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"])';

export interface Drawer {
  open: boolean;
  /** The drawer's panel (the aside) and the rail's button that opens it. */
  panel: RefObject<HTMLElement | null>;
  opener: RefObject<HTMLButtonElement | null>;
  show(): void;
  hide(): void;
  /**
   * The action, after putting the drawer away: the sidebar's navigations.
   * Chosen in the open drawer, the focus then goes to the chosen page's
   * heading, not into the hidden drawer.
   */
  away(action: () => void): () => void;
}

/**
 * The drawer's state; Escape closes it while it is open. Opened, it takes the
 * focus to its first control; closed by Escape or the scrim, the focus it
 * held goes back to the menu button.
 */
export function useDrawer(narrow: boolean): Drawer {
  const [open, setOpen] = useState(false);
  // What the focus does once the drawer is drawn closed.
  const [then, setThen] = useState<{ focus: "page" | "opener" | "drawer" } | null>(null);
  const panel = useRef<HTMLElement>(null);
  const opener = useRef<HTMLButtonElement>(null);
  const shown = narrow && open;
  const hide = useCallback(() => {
    setOpen(false);
    setThen({ focus: "opener" });
  }, []);
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") hide();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, hide]);
  useEffect(() => {
    if (!then) return;
    if (then.focus === "page") return focusPageHeading();
    if (then.focus === "drawer") {
      // Opened, the drawer lies over the page: the focus goes to its first control.
      panel.current?.querySelector<HTMLElement>(drawerControls)?.focus({ preventScroll: true });
      return;
    }
    const at = document.activeElement;
    if (at === null || at === document.body || panel.current?.contains(at)) opener.current?.focus();
  }, [then]);
  return {
    open,
    panel,
    opener,
    show: () => {
      setOpen(true);
      if (narrow) setThen({ focus: "drawer" });
    },
    hide: () => (shown ? hide() : setOpen(false)),
    away: (action) => () => {
      // Chosen in the drawer (a click need not focus a button), not on the rail that stays.
      const at = document.activeElement;
      if (shown && (at === null || at === document.body || panel.current?.contains(at))) setThen({ focus: "page" });
      setOpen(false);
      action();
    },
  };
}
