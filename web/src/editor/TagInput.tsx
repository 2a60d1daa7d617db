// The tag chooser of one chapter or entry: a field that suggests existing
// tags and adds a typed or suggested one by name, and the item's tags as
// removable chips.

import { useMemo, useState } from "react";
import { useMessages } from "../i18n";
import { kestrelStore, type Tag } from "../store";
import { buttonRoleProps } from "../ui/interaction";
import { useDelayedClose } from "./delayedClose";
import { tagSuggestions } from "./tags";
import "./pages.css";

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

  const suggestions = useMemo(() => tagSuggestions(tags, query, selectedTagIds), [tags, query, selectedTagIds]);
  const byId = useMemo(() => new Map(tags.map((tag) => [tag.id, tag] as const)), [tags]);

  const reset = () => {
    setQuery("");
    setOpen(false);
  };
  const addQuery = () => {
    const name = query.trim();
    if (name !== "") onAdd(name);
    reset();
  };

  return (
    <div>
      <div className="tag-input-row">
        <input
          value={query}
          placeholder={t.tags.addTag}
          onChange={(e) => {
            setQuery(e.target.value);
            setOpen(true);
          }}
          {...fieldProps}
          onKeyDown={(e) => {
            if (e.key !== "Enter") return;
            e.preventDefault();
            addQuery();
          }}
        />
        <button type="button" aria-label={t.tags.addTagAction} onClick={addQuery}>
          +
        </button>
        {open && suggestions.length > 0 && (
          <div className="tag-suggestions">
            {suggestions.map((tag) => (
              <div
                key={tag.id}
                className="tag-suggestion-item"
                onMouseDown={(e) => {
                  e.preventDefault();
                  onAdd(tag.name);
                  reset();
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
