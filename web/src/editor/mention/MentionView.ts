// How a mention is drawn in the editor: the entity's name (or the mention's
// own label) in its category's colour, opening the entity on a click; grey
// when the entity is gone; lit while the editor points out that entity.
//
// A book-length chapter holds thousands of mentions, so each view is a plain
// element that listens to exactly what it shows (its entity, that entity's
// category, whether its entity is pointed out, the language) and redraws
// itself only when one of those changes.

import type { Node as PmNode } from "@tiptap/pm/model";
import type { NodeView } from "@tiptap/pm/view";
import { i18nStore } from "../../i18n";
import { kestrelStore, navigationStore, type Category, type Entity } from "../../store";
import { byId } from "../worldLookup";

export function mentionLabel(label: unknown): string | null {
  return typeof label === "string" && label !== "" ? label : null;
}

/** The text a mention shows now: its label, else its entity's name, else the removed-entity text. */
export function mentionText(attrs: Record<string, unknown>): string {
  const label = mentionLabel(attrs.label);
  if (label !== null) return label;
  const entity = byId(
    kestrelStore.getState().kestrel?.entities,
    typeof attrs.entityId === "string" ? attrs.entityId : null,
  );
  return entity ? entity.name : i18nStore.getState().t.editor.mentionRemoved;
}

interface Shown {
  entity: Entity | undefined;
  category: Category | undefined;
  found: boolean;
  removedText: string;
}

export class MentionView implements NodeView {
  readonly dom: HTMLSpanElement;
  private node: PmNode;
  private shown: Shown | null = null;
  private readonly stops: (() => void)[];

  constructor(node: PmNode) {
    this.node = node;
    this.dom = document.createElement("span");
    this.dom.contentEditable = "false";
    this.dom.addEventListener("click", this.open);
    const redraw = () => this.draw();
    this.stops = [kestrelStore.subscribe(redraw), navigationStore.subscribe(redraw), i18nStore.subscribe(redraw)];
    this.draw();
  }

  private entityId(): string | null {
    const id = this.node.attrs.entityId;
    return typeof id === "string" ? id : null;
  }

  private read(): Shown {
    const world = kestrelStore.getState().kestrel;
    const entity = byId(world?.entities, this.entityId());
    return {
      entity,
      category: byId(world?.categories, entity?.categoryId),
      found: entity !== undefined && navigationStore.getState().highlightedEntityId === entity.id,
      removedText: i18nStore.getState().t.editor.mentionRemoved,
    };
  }

  private draw(force = false): void {
    const next = this.read();
    const last = this.shown;
    if (
      !force &&
      last &&
      last.entity === next.entity &&
      last.category === next.category &&
      last.found === next.found &&
      last.removedText === next.removedText
    ) {
      return;
    }
    this.shown = next;
    const { dom } = this;
    const label = mentionLabel(this.node.attrs.label);
    const { entity, category } = next;
    if (!entity) {
      dom.className = "entity-mention entity-mention-broken";
      dom.removeAttribute("data-entity-id");
      dom.removeAttribute("aria-keyshortcuts");
      dom.style.removeProperty("--mention-color");
      dom.textContent = label ?? next.removedText;
      return;
    }
    dom.className = next.found ? "entity-mention entity-mention-found" : "entity-mention";
    dom.setAttribute("data-entity-id", entity.id);
    // What a click does, the keyboard does with the caret beside the mention (the editor's Ctrl+Enter).
    dom.setAttribute("aria-keyshortcuts", "Control+Enter");
    if (category) dom.style.setProperty("--mention-color", category.color);
    else dom.style.removeProperty("--mention-color");
    dom.textContent = label ?? entity.name;
  }

  private readonly open = (event: MouseEvent) => {
    const entity = this.shown?.entity;
    if (!entity) return;
    event.preventDefault();
    event.stopPropagation();
    navigationStore.getState().requestEntity(entity.id);
  };

  update(node: PmNode): boolean {
    if (node.type !== this.node.type) return false;
    const same = node.attrs.entityId === this.node.attrs.entityId && node.attrs.label === this.node.attrs.label;
    this.node = node;
    if (!same) this.draw(true);
    return true;
  }

  /** The view draws its own content; the editor leaves it alone. */
  ignoreMutation(): boolean {
    return true;
  }

  destroy(): void {
    for (const stop of this.stops) stop();
    this.dom.removeEventListener("click", this.open);
  }
}
