// The narrow layout's icon rail (900 pixels or less), and the drawer that
// holds the full column there.

import { useEffect, useState, type Ref } from "react";
import { House, Menu, Plus, Search } from "lucide-react";
import { useMessages } from "../../../i18n";
import { marked, TitledButton } from "./parts";

export interface SidebarRailProps {
  drawerOpen: boolean;
  overviewOpen: boolean;
  searchOpen: boolean;
  onOpenDrawer(): void;
  onOpenOverview(): void;
  onOpenSearch(): void;
  onAddChapter(): void;
}

export function SidebarRail(props: SidebarRailProps & { ref?: Ref<HTMLElement> }) {
  const t = useMessages();
  return (
    <nav ref={props.ref} className="sidebar-rail">
      <TitledButton className={marked("rail-button", props.drawerOpen)} title={t.sidebar.openMenu} icon={<Menu size={18} />} onClick={props.onOpenDrawer} />
      <TitledButton className={marked("rail-button", props.overviewOpen)} title={t.sidebar.overview} icon={<House size={17} />} onClick={props.onOpenOverview} />
      <TitledButton className={marked("rail-button", props.searchOpen)} title={t.sidebar.search} icon={<Search size={17} />} onClick={props.onOpenSearch} />
      <div style={{ flex: 1 }} />
      <TitledButton className="rail-button" title={t.sidebar.newChapter} icon={<Plus size={18} />} onClick={props.onAddChapter} />
    </nav>
  );
}

export interface Drawer {
  open: boolean;
  show(): void;
  hide(): void;
  /** The action, after putting the drawer away: the sidebar's navigations. */
  away(action: () => void): () => void;
}

/** The drawer's state; Escape closes it while it is open. */
export function useDrawer(): Drawer {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);
  return {
    open,
    show: () => setOpen(true),
    hide: () => setOpen(false),
    away: (action) => () => {
      setOpen(false);
      action();
    },
  };
}
