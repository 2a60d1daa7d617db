// The small pieces the sidebar's lists, rail and links are made of.

import type { ReactNode, Ref } from "react";
import { ChevronDown, Plus } from "lucide-react";

export function Chevron({ collapsed }: { collapsed: boolean }) {
  return <ChevronDown size={12} className={collapsed ? "section-chevron collapsed" : "section-chevron"} />;
}

/** The class with ` active` added when it is. */
export const marked = (base: string, active: boolean) => (active ? `${base} active` : base);

/** A button with a leading icon and a text: the links of the sidebar. */
export function LinkButton(props: {
  className: string;
  active: boolean;
  icon: ReactNode;
  text: string;
  onClick(): void;
}) {
  return (
    <button type="button" className={marked(props.className, props.active)} onClick={() => props.onClick()}>
      {props.icon} {props.text}
    </button>
  );
}

/** An icon-only button titled and labelled with its text. */
export function TitledButton(props: {
  className: string;
  title: string;
  icon: ReactNode;
  onClick(): void;
  ref?: Ref<HTMLButtonElement>;
  expanded?: boolean;
}) {
  return (
    <button
      ref={props.ref}
      type="button"
      aria-expanded={props.expanded}
      className={props.className}
      title={props.title}
      aria-label={props.title}
      onClick={() => props.onClick()}
    >
      {props.icon}
    </button>
  );
}

export interface SectionToggleProps {
  label: string;
  collapsed: boolean;
  onToggle(): void;
}

export function SectionToggle({ label, collapsed, onToggle }: SectionToggleProps) {
  return (
    <h2 className="section-heading">
      <button type="button" className="section-toggle" aria-expanded={!collapsed} onClick={onToggle}>
        <Chevron collapsed={collapsed} />
        <span className="section-heading-text">{label}</span>
      </button>
    </h2>
  );
}

/** A fixed section's heading, with its plus button when it has one. */
export function SectionHeader(props: SectionToggleProps & { addTitle?: string; onAdd?(): void }) {
  return (
    <div className="sidebar-section-header">
      <SectionToggle label={props.label} collapsed={props.collapsed} onToggle={props.onToggle} />
      {props.addTitle && props.onAdd && (
        <TitledButton className="icon-button" title={props.addTitle} icon={<Plus size={14} />} onClick={props.onAdd} />
      )}
    </div>
  );
}
