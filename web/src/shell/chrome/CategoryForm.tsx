// The form in which a category is created or edited: its name, its colour
// and the field labels that every new entry of the category starts with.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { useMessages } from "../../i18n";
import { categoryColors, defaultCategoryColor } from "./categoryColors";

export interface CategoryFormProps {
  initialName?: string;
  initialColor?: string;
  initialFieldTemplate?: readonly string[];
  onSubmit(name: string, color: string, fieldTemplate: string[]): void;
  /** When given, the form offers a delete button that calls it. */
  onDelete?(): void;
}

/** The labels to store: each trimmed, empty ones left out, in their order. */
export function cleanFieldTemplate(labels: readonly string[]): string[] {
  return labels.map((label) => label.trim()).filter((label) => label !== "");
}

export function CategoryForm({
  initialName = "",
  initialColor = defaultCategoryColor,
  initialFieldTemplate = [],
  onSubmit,
  onDelete,
}: CategoryFormProps) {
  const t = useMessages();
  // The props are read only at mount.
  const [name, setName] = useState(initialName);
  const [color, setColor] = useState(initialColor);
  // Each row keeps its own key, so removing one leaves the others' fields in place.
  const nextKey = useRef(0);
  const row = (text: string) => ({ key: nextKey.current++, text });
  const [labels, setLabels] = useState(() => initialFieldTemplate.map(row));
  const nameField = useRef<HTMLInputElement>(null);
  // The row the + button just added: its field takes the focus once it is there.
  const added = useRef<number | null>(null);
  const focusAdded = (key: number) => (input: HTMLInputElement | null) => {
    if (!input || added.current !== key) return;
    added.current = null;
    input.focus();
  };

  useEffect(() => nameField.current?.focus(), []);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (trimmed === "") return;
    onSubmit(trimmed, color, cleanFieldTemplate(labels.map((l) => l.text)));
  };

  return (
    <form className="entity-form" onSubmit={submit}>
      <label className="form-field">
        <span className="form-label">{t.category.name}</span>
        <input ref={nameField} type="text" value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <div className="form-field">
        <span className="form-label">{t.category.color}</span>
        <div className="color-swatch-row">
          {categoryColors.map((c, i) => (
            <button
              key={c}
              type="button"
              className={c === color ? "color-swatch selected" : "color-swatch"}
              style={{ background: c }}
              aria-label={t.category.chooseColor(t.category.colorName(i))}
              aria-pressed={c === color}
              onClick={() => setColor(c)}
            />
          ))}
        </div>
      </div>
      <div className="form-field">
        <div className="sidebar-section-header">
          <span className="form-label">{t.category.fieldTemplate}</span>
          <button
            type="button"
            className="icon-button"
            onClick={() => {
              const next = row("");
              added.current = next.key;
              setLabels((l) => [...l, next]);
            }}
          >
            +
          </button>
        </div>
        {labels.map((label) => (
          <div className="custom-field-row" key={label.key}>
            <input
              ref={focusAdded(label.key)}
              type="text"
              className="custom-field-label"
              aria-label={t.entity.fieldLabel}
              value={label.text}
              placeholder={t.category.fieldPlaceholder}
              onChange={(e) => {
                const text = e.target.value;
                setLabels((l) => l.map((x) => (x.key === label.key ? { ...x, text } : x)));
              }}
            />
            <button
              type="button"
              className="icon-button"
              onClick={() => setLabels((l) => l.filter((x) => x.key !== label.key))}
            >
              ×
            </button>
          </div>
        ))}
      </div>
      <div className="form-actions">
        {onDelete && (
          <button type="button" className="form-button-danger" onClick={onDelete}>
            {t.category.deleteCategory}
          </button>
        )}
        <button type="submit" className="form-button-primary">
          {t.common.save}
        </button>
      </div>
    </form>
  );
}
