// The form controls that every publish section builds on.

import { Check, X } from "lucide-react";
import type { MouseEvent, ReactNode } from "react";

export interface PublishCheckboxProps {
  checked: boolean;
  onChange(checked: boolean): void;
  label: ReactNode;
  hint?: string;
  disabled?: boolean;
}

export function PublishCheckbox({ checked, onChange, label, hint, disabled }: PublishCheckboxProps) {
  return (
    <label className={disabled ? "publish-check disabled" : "publish-check"}>
      <input
        type="checkbox"
        className="publish-visually-hidden"
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange(e.currentTarget.checked)}
      />
      <span className="publish-check-box" aria-hidden="true">
        {checked && <Check size={9} strokeWidth={3.5} />}
      </span>
      <span className="publish-check-label">
        {label}
        {hint && <span className="publish-check-hint">{hint}</span>}
      </span>
    </label>
  );
}

export interface PublishRadioProps {
  checked: boolean;
  onChange(checked: boolean): void;
  label: ReactNode;
  description: ReactNode;
  name: string;
}

export function PublishRadio({ checked, onChange, label, description, name }: PublishRadioProps) {
  return (
    <label className="publish-radio">
      <input
        type="radio"
        className="publish-visually-hidden"
        name={name}
        checked={checked}
        onChange={(e) => onChange(e.currentTarget.checked)}
      />
      <span className="publish-radio-dot" aria-hidden="true" />
      <span className="publish-radio-text">
        <span className="publish-radio-label">{label}</span>
        <span className="publish-radio-description">{description}</span>
      </span>
    </label>
  );
}

export interface SegmentOption<V> {
  value: V;
  label: ReactNode;
  title?: string;
}

export interface PublishSegmentedProps<V> {
  value: V | undefined;
  options: readonly SegmentOption<V>[];
  onChange(value: V): void;
  ariaLabel: string;
}

export function PublishSegmented<V extends string | number>({
  value,
  options,
  onChange,
  ariaLabel,
}: PublishSegmentedProps<V>) {
  return (
    <div className="publish-segmented" role="group" aria-label={ariaLabel}>
      {options.map((option) => {
        const active = option.value === value;
        return (
          <button
            key={String(option.value)}
            type="button"
            className={active ? "publish-segment active" : "publish-segment"}
            aria-pressed={active}
            title={option.title}
            onClick={() => onChange(option.value)}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}

export interface PublishTextInputProps {
  /** Absent shows an empty field. */
  value: string | undefined;
  onChange(value: string): void;
  placeholder?: string;
  /** The book's serif, or fixed-width for codes and file names; the interface's face otherwise. */
  face?: "serif" | "mono";
}

/** A one-line text field of the publish forms. */
export function PublishTextInput({ value, onChange, placeholder, face }: PublishTextInputProps) {
  return (
    <input
      type="text"
      className={face ? `publish-input ${face}` : "publish-input"}
      placeholder={placeholder}
      value={value ?? ""}
      onChange={(e) => onChange(e.currentTarget.value)}
    />
  );
}

export interface PublishChipProps {
  label: string;
  onRemove?(): void;
}

export function PublishChip({ label, onRemove }: PublishChipProps) {
  return (
    <span className="publish-chip">
      {label}
      {onRemove && (
        <button type="button" className="publish-chip-remove" aria-label={`${label} ✕`} onClick={onRemove}>
          <X size={10} />
        </button>
      )}
    </span>
  );
}

export interface PublishFieldProps {
  label: ReactNode;
  children: ReactNode;
  wide?: boolean;
  action?: ReactNode;
}

/**
 * A click on the field's label text goes to the field's own input, never to
 * a button of its action (which a label would otherwise press).
 */
function focusFieldInput(e: MouseEvent<HTMLLabelElement>) {
  const target = e.target as HTMLElement;
  if (target.closest("button, input, select, textarea")) return;
  e.preventDefault();
  e.currentTarget.querySelector<HTMLElement>("input:not([type=hidden]), textarea, select")?.focus();
}

export function PublishField({ label, children, wide, action }: PublishFieldProps) {
  return (
    <label className={wide ? "publish-field wide" : "publish-field"} onClick={action ? focusFieldInput : undefined}>
      <span className="publish-field-label">
        {label}
        {action}
      </span>
      {children}
    </label>
  );
}
