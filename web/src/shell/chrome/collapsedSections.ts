// Which sections of the sidebar are collapsed: one list for all worlds, kept
// as `collapsedSections` in the preferences file, in the order in which the
// sections were collapsed.

import { useCallback, useEffect, useRef, useState } from "react";
import { createPreferencesHandle, type PreferencesHandle } from "../../store/preferences";

const prefs = createPreferencesHandle();

export type CollapsedSet = ReadonlySet<string>;

/** The set with the id added (at the end) when absent, removed when present. */
export function toggled(set: CollapsedSet, id: string): Set<string> {
  const next = new Set(set);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

function storedList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

export interface CollapsedSections {
  collapsed: CollapsedSet;
  toggleSection(id: string): void;
}

/**
 * Reads the stored list once at mount. A toggle made before that read has
 * answered is kept and applied on top of the stored list when it arrives, so
 * the stored ids are not lost; the combined list is then shown and written.
 */
export function useCollapsedSections(handle: PreferencesHandle = prefs): CollapsedSections {
  const [collapsed, setCollapsed] = useState<CollapsedSet>(() => new Set());
  const current = useRef<CollapsedSet>(collapsed);
  // Until the read has answered: each toggled id and whether it was left collapsed.
  const early = useRef<Map<string, boolean> | null>(new Map());

  const show = useCallback((next: CollapsedSet) => {
    current.current = next;
    setCollapsed(next);
  }, []);

  const write = useCallback(
    (next: CollapsedSet) => {
      (async () => {
        await handle.set("collapsedSections", [...next]);
        await handle.save();
      })().catch((error) => console.warn("Não foi possível salvar as seções recolhidas:", error));
    },
    [handle],
  );

  useEffect(() => {
    let live = true;
    const settle = (stored: string[] | null) => {
      if (!live) return;
      const toggles = early.current ?? new Map<string, boolean>();
      early.current = null;
      const next: Set<string> = new Set(stored ?? current.current);
      if (stored) {
        for (const [id, isCollapsed] of toggles) {
          if (isCollapsed) next.add(id);
          else next.delete(id);
        }
      }
      show(next);
      if (toggles.size > 0) write(next);
    };
    handle.get("collapsedSections").then(
      (value) => settle(storedList(value)),
      (error) => {
        console.warn("Não foi possível carregar as seções recolhidas:", error);
        settle(null);
      },
    );
    return () => {
      live = false;
    };
  }, [handle, show, write]);

  const toggleSection = useCallback(
    (id: string) => {
      const next = toggled(current.current, id);
      show(next);
      if (early.current) {
        // Kept in the order of the last toggle, as the stored list keeps the order of collapsing.
        early.current.delete(id);
        early.current.set(id, next.has(id));
      } else write(next);
    },
    [show, write],
  );

  return { collapsed, toggleSection };
}
