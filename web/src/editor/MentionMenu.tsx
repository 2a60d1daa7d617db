// The `[[` menu: the entities the search finds and a row that creates a new
// one; the create row switches to a row of category pills. Keys reach it
// through `onKeyDown`, which its renderer calls before the editor sees them.

import { useImperativeHandle, useMemo, useRef, useState, type Ref } from "react";
import { useMessages } from "../i18n";
import type { Category, Entity } from "../store";
import { mentionCandidates } from "./mentionQuery";
import { byId } from "./worldLookup";

export interface MentionMenuProps {
  query: string;
  label: string | null;
  entities: readonly Entity[];
  categories: readonly Category[];
  onSelectEntity(entityId: string): void;
  onCreateEntity(categoryId: string): void;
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
}: MentionMenuProps & { ref?: Ref<MentionMenuHandle> }) {
  const t = useMessages();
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

  // Presses inside the menu keep the focus, and so the query, in the editor.
  const keepFocus = (event: { preventDefault(): void }) => event.preventDefault();

  if (mode === "category") {
    return (
      <div className="mention-popup" onMouseDown={keepFocus}>
        <div className="mention-popup-header">
          {t.editor.mentionNewEntity} <strong>{query === "" ? t.editor.mentionNoName : query}</strong>
        </div>
        <div className="mention-category-picker">
          {categories.map((c, i) => (
            <button
              key={c.id}
              type="button"
              className={i === current ? "category-pill highlighted" : "category-pill"}
              style={{ background: c.color }}
              onClick={() => onCreateEntity(c.id)}
            >
              {c.name}
            </button>
          ))}
        </div>
      </div>
    );
  }

  return (
    <div className="mention-popup" onMouseDown={keepFocus}>
      <div className="mention-popup-header">
        {label !== null
          ? t.editor.mentionSearchAs(label, query, candidates.length)
          : t.editor.mentionSearch(query, candidates.length)}
      </div>
      {candidates.map((e, i) => {
        const category = byId(categories, e.categoryId);
        const highlighted = i === current;
        return (
          <div
            key={e.id}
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
        className={current === candidates.length ? "mention-item mention-create highlighted" : "mention-item mention-create"}
        onClick={() => setMode("category")}
      >
        {t.editor.mentionCreate(query)}
      </div>
    </div>
  );
}
