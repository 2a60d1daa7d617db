// How a mention is drawn in the editor: the entity's name (or the mention's
// own label) in its category's colour, opening the entity on a click; grey
// when the entity is gone; lit while the editor points out that entity.

import type { CSSProperties, MouseEvent } from "react";
import { NodeViewWrapper, type ReactNodeViewProps } from "@tiptap/react";
import { useStore } from "zustand";
import { useMessages } from "../i18n";
import { kestrelStore, navigationStore } from "../store";
import { byId } from "./worldLookup";

export function mentionLabel(label: unknown): string | null {
  return typeof label === "string" && label !== "" ? label : null;
}

export function MentionView({ node }: ReactNodeViewProps) {
  const entityId = typeof node.attrs.entityId === "string" ? node.attrs.entityId : null;
  const label = mentionLabel(node.attrs.label);
  const entity = useStore(kestrelStore, (s) => byId(s.kestrel?.entities, entityId));
  const category = useStore(kestrelStore, (s) => byId(s.kestrel?.categories, entity?.categoryId));
  const found = useStore(navigationStore, (s) => entity !== undefined && s.highlightedEntityId === entity.id);
  const t = useMessages();

  if (!entity) {
    return (
      <NodeViewWrapper as="span" className="entity-mention entity-mention-broken" contentEditable={false}>
        {label ?? t.editor.mentionRemoved}
      </NodeViewWrapper>
    );
  }

  const open = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    navigationStore.getState().requestEntity(entity.id);
  };
  const style = category ? ({ "--mention-color": category.color } as CSSProperties) : undefined;
  return (
    <NodeViewWrapper
      as="span"
      className={found ? "entity-mention entity-mention-found" : "entity-mention"}
      data-entity-id={entity.id}
      style={style}
      contentEditable={false}
      onClick={open}
    >
      {label ?? entity.name}
    </NodeViewWrapper>
  );
}
