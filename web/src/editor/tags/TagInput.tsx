// The tag chooser of one chapter or entry: a field that suggests existing
// tags and adds a typed or suggested one by name, and the item's tags as
// removable chips.

import { useId, useMemo, useState } from "react";
import { useMessages } from "../../i18n";
import { kestrelStore, type Tag } from "../../store";
import { buttonRoleProps } from "../../ui/interaction";
import { useDelayedClose } from "../delayedClose";
import { tagSuggestions } from "./tags";
import "../pages.css";

export interface TagInputProps {
  selectedTagIds: string[];
  onAdd(name: string): void;
  onRemove(tagId: string): void;
}

const noTags: Tag[] = [];

export function TagInput({ selectedTagIds, onAdd, onRemove }: TagInputProps) {
  const t = useMessages();
  const tags = kestrelStore((s) => s.kestrel?.tags ?? noTags);
  const [query, setQuery] = useState("");
  const { open, setOpen, fieldProps } = useDelayedClose();
  const listId = useId();

  const suggestions = useMemo(() => tagSuggestions(tags, query, selectedTagIds), [tags, query, selectedTagIds]);
  const byId = useMemo(() => new Map(tags.map((tag) => [tag.id, tag] as const)), [tags]);
  const listed = open && suggestions.length > 0;
  // The suggestion that Enter picks, moved by Down and Up; none (-1) at
  // first, when Enter adds the text as typed.
  const [active, setActive] = useState(-1);
  const current = listed ? Math.min(active, suggestions.length - 1) : -1;

  const reset = () => {
    setQuery("");
    setOpen(false);
    setActive(-1);
  };
  const addQuery = () => {
    const name = query.trim();
    if (name !== "") onAdd(name);
    reset();
  };
  const pick = (tag: Tag) => {
    onAdd(tag.name);
    reset();
  };

  return (
    <div>
      <div className="tag-input-row">
        <input
          value={query}
          placeholder={t.tags.addTag}
          role="combobox"
          aria-expanded={listed}
          aria-autocomplete="list"
          aria-controls={listed ? listId : undefined}
          aria-activedescendant={current >= 0 ? `${listId}-${current}` : undefined}
          onChange={(e) => {
            setQuery(e.target.value);
            setOpen(true);
            setActive(-1);
          }}
          {...fieldProps}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown" || e.key === "ArrowUp") {
              if (suggestions.length === 0) return;
              e.preventDefault();
              if (!listed) {
                setOpen(true);
                setActive(e.key === "ArrowDown" ? 0 : -1);
              } else if (e.key === "ArrowDown") setActive(Math.min(suggestions.length - 1, current + 1));
              else setActive(Math.max(-1, current - 1));
            } else if (e.key === "Enter") {
              e.preventDefault();
              if (current >= 0) pick(suggestions[current]);
              else addQuery();
            }
          }}
        />
        <button type="button" aria-label={t.tags.addTagAction} onClick={addQuery}>
          +
        </button>
        {listed && (
          <div className="tag-suggestions" role="listbox" id={listId}>
            {suggestions.map((tag, i) => (
              <div
                key={tag.id}
                id={`${listId}-${i}`}
                role="option"
                aria-selected={i === current}
                className={i === current ? "tag-suggestion-item highlighted" : "tag-suggestion-item"}
                onMouseDown={(e) => {
                  e.preventDefault();
                  pick(tag);
                }}
              >
                {tag.name}
              </div>
            ))}
          </div>
        )}
      </div>
      {selectedTagIds.length > 0 && (
        <div className="sidebar-tags tag-input-chips">
          {selectedTagIds.map((id) => {
            const tag = byId.get(id);
            if (!tag) return null;
            const remove = () => onRemove(id);
            return (
              <span
                key={id}
                className="tag-chip removable"
                aria-label={t.tags.removeTag(tag.name)}
                {...buttonRoleProps(remove)}
                onClick={remove}
              >
                {tag.name} ×
              </span>
            );
          })}
        </div>
      )}
    </div>
  );
}
