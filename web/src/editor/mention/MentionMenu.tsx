// The `[[` menu: the entities the search finds and a row that creates a new
// one; the create row switches to a row of category pills. Keys reach it
// through `onKeyDown`, which its renderer calls before the editor sees them.

import { useEffect, useId, useImperativeHandle, useMemo, useRef, useState, type Ref } from "react";
import { useMessages } from "../../i18n";
import { announce } from "../../ui/announcer";
import type { Category, Entity } from "../../store";
import { mentionCandidates } from "./mentionQuery";
import { byId } from "../worldLookup";

export interface MentionMenuProps {
  query: string;
  label: string | null;
  entities: readonly Entity[];
  categories: readonly Category[];
  onSelectEntity(entityId: string): void;
  onCreateEntity(categoryId: string): void;
  /**
   * The editing surface the menu serves: while the menu is open it names the
   * menu's list and its highlighted option (the combobox pattern), the focus
   * staying in the text.
   */
  surface?: HTMLElement;
}

export interface MentionMenuHandle {
  /** True when the menu consumed the key. */
  onKeyDown(event: KeyboardEvent): boolean;
}

type Mode = "search" | "category";

export function MentionMenu({
  ref,
  query,
  label,
  entities,
  categories,
  onSelectEntity,
  onCreateEntity,
  surface,
}: MentionMenuProps & { ref?: Ref<MentionMenuHandle> }) {
  const t = useMessages();
  const listId = useId();
  const optionId = (i: number) => `${listId}-${i}`;
  const [mode, setMode] = useState<Mode>("search");
  const [index, setIndex] = useState(0);
  // The highlight goes back to the first row when the search or the mode changes.
  const [seen, setSeen] = useState({ query, mode });
  let current = index;
  if (seen.query !== query || seen.mode !== mode) {
    setSeen({ query, mode });
    setIndex(0);
    current = 0;
  }
  // Keys may come faster than renders: they move the highlight from here.
  const highlight = useRef(current);
  highlight.current = current;
  const move = (i: number) => {
    highlight.current = i;
    setIndex(i);
  };

  const candidates = useMemo(() => mentionCandidates(entities, query), [entities, query]);
  const rows = mode === "search" ? candidates.length + 1 : categories.length;

  const activate = (i: number) => {
    if (mode === "category") {
      const category = categories[i];
      if (category) onCreateEntity(category.id);
    } else if (i < candidates.length) {
      onSelectEntity(candidates[i].id);
    } else {
      setMode("category");
    }
  };

  useImperativeHandle(ref, () => ({
    onKeyDown(event) {
      const n = Math.max(rows, 1);
      const at = highlight.current;
      switch (event.key) {
        case "ArrowDown":
          move((at + 1) % n);
          return true;
        case "ArrowUp":
          move((at - 1 + rows) % n);
          return true;
        case "Enter":
          activate(at);
          return true;
        default:
          return false;
      }
    },
  }));

  const header =
    mode === "category"
      ? `${t.editor.mentionNewEntity} ${query === "" ? t.editor.mentionNoName : query}`
      : label !== null
        ? t.editor.mentionSearchAs(label, query, candidates.length)
        : t.editor.mentionSearch(query, candidates.length);
  // The count of what the menu finds is said as it changes.
  useEffect(() => announce(header), [header]);
  useEffect(() => {
    if (!surface) return;
    surface.setAttribute("aria-controls", listId);
    surface.setAttribute("aria-activedescendant", optionId(current));
    return () => {
      surface.removeAttribute("aria-controls");
      surface.removeAttribute("aria-activedescendant");
    };
  });

  // Presses inside the menu keep the focus, and so the query, in the editor.
  const keepFocus = (event: { preventDefault(): void }) => event.preventDefault();

  if (mode === "category") {
    return (
      <div className="mention-popup" onMouseDown={keepFocus}>
        <div className="mention-popup-header">
          {t.editor.mentionNewEntity} <strong>{query === "" ? t.editor.mentionNoName : query}</strong>
        </div>
        <div className="mention-category-picker" role="listbox" id={listId} aria-label={header}>
          {categories.map((c, i) => (
            <span
              key={c.id}
              id={optionId(i)}
              role="option"
              aria-selected={i === current}
              className={i === current ? "category-pill highlighted" : "category-pill"}
              style={{ background: c.color }}
              onClick={() => onCreateEntity(c.id)}
            >
              {c.name}
            </span>
          ))}
        </div>
      </div>
    );
  }

  return (
    <div className="mention-popup" onMouseDown={keepFocus}>
      <div className="mention-popup-header">{header}</div>
      <div role="listbox" id={listId} aria-label={t.editor.mentionOptions}>
        {candidates.map((e, i) => {
          const category = byId(categories, e.categoryId);
          const highlighted = i === current;
          return (
            <div
              key={e.id}
              id={optionId(i)}
              role="option"
              aria-selected={highlighted}
              className={highlighted ? "mention-item highlighted" : "mention-item"}
              onClick={() => onSelectEntity(e.id)}
            >
              <span className="category-dot" style={category ? { background: category.color } : undefined} />
              <span className="mention-item-text">
                <span className="mention-item-name">
                  {e.name} <em className="mention-item-category">· {category?.name}</em>
                </span>
                {highlighted && e.summary !== "" && <span className="mention-item-summary">{e.summary}</span>}
              </span>
            </div>
          );
        })}
        <div
          id={optionId(candidates.length)}
          role="option"
          aria-selected={current === candidates.length}
          className={
            current === candidates.length ? "mention-item mention-create highlighted" : "mention-item mention-create"
          }
          onClick={() => setMode("category")}
        >
          {t.editor.mentionCreate(query)}
        </div>
      </div>
    </div>
  );
}
