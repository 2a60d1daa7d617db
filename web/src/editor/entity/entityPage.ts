// The entry page's edits that are more than one field: custom fields by
// position, relationships written on both entries, and the target search of
// the relation composer.

import { getMessages } from "../../i18n";
import { foldedText, itemsHolding, kestrelStore, newId, type CustomField, type Entity } from "../../store";

export const maxRelationTargets = 6;

/**
 * The other entries whose name holds the trimmed query (without regard to
 * case or accents, those with the accents as typed first: `itemsHolding`), in
 * the world's order; at most six.
 */
export function relationTargetMatches(others: readonly Entity[], query: string): Entity[] {
  return itemsHolding(others, (e) => [foldedText(e.name)], query.trim(), maxRelationTargets);
}

const current = (id: string) => kestrelStore.getState().kestrel?.entities.find((e) => e.id === id);

function writeFields(entityId: string, change: (fields: CustomField[]) => CustomField[]): void {
  const entity = current(entityId);
  if (entity) kestrelStore.getState().updateEntity(entityId, { customFields: change(entity.customFields) });
}

/** A new field labelled in the current language, with an empty value and no private flag. */
export function addCustomField(entityId: string): void {
  writeFields(entityId, (fields) => [...fields, { label: getMessages().entity.fieldName, value: "" }]);
}

export function updateCustomField(entityId: string, index: number, fields: Partial<CustomField>): void {
  writeFields(entityId, (list) => list.map((f, i) => (i === index ? { ...f, ...fields } : f)));
}

export function toggleCustomFieldPrivate(entityId: string, index: number): void {
  writeFields(entityId, (list) => list.map((f, i) => (i === index ? { ...f, private: !f.private } : f)));
}

export function removeCustomField(entityId: string, index: number): void {
  writeFields(entityId, (list) => list.filter((_, i) => i !== index));
}

export function setRelationLabel(entityId: string, relationId: string, label: string): void {
  const entity = current(entityId);
  if (!entity) return;
  kestrelStore.getState().updateEntity(entityId, {
    relations: entity.relations.map((r) => (r.id === relationId ? { ...r, label } : r)),
  });
}

export function removeRelation(entityId: string, relationId: string): void {
  const entity = current(entityId);
  if (!entity) return;
  kestrelStore.getState().updateEntity(entityId, { relations: entity.relations.filter((r) => r.id !== relationId) });
}

/**
 * One relation on each entry, with the same trimmed label and ids of their
 * own. False, with nothing written, for an empty label or a target that is
 * not another entry of the world.
 */
export function addRelation(entityId: string, targetId: string | null, label: string): boolean {
  const name = label.trim();
  if (name === "" || targetId === null || targetId === entityId) return false;
  const source = current(entityId);
  if (!source || !current(targetId)) return false;
  const store = kestrelStore.getState();
  store.updateEntity(entityId, {
    relations: [...source.relations, { id: newId(), targetEntityId: targetId, label: name }],
  });
  const target = current(targetId)!;
  store.updateEntity(targetId, {
    relations: [...target.relations, { id: newId(), targetEntityId: entityId, label: name }],
  });
  return true;
}
