// The page of one entry: name, category, tags, description, summary, custom
// fields, relationships, where it is mentioned and its chapter timeline,
// with sharing, the history toggle and deletion. Every change goes to the
// store at once; everything shown is read back from it.

import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Eye, EyeOff, Share2, X } from "lucide-react";
import { HistoryToggleButton } from "../../ui/HistoryToggleButton";
import { useMessages } from "../../i18n";
import {
  entityBacklinks,
  chapterTimeline,
  emptyDoc,
  kestrelStore,
  navigationStore,
  type Category,
  type Chapter,
  type Entity,
  type TimelineEntry,
  type MentionBacklink,
} from "../../store";
import { confirmDialog } from "../../ui/dialogs";
import { buttonRoleProps } from "../../ui/interaction";
import { useFocusWhenLost } from "../../ui/focusTrap";
import {
  addCustomField,
  addRelation,
  relationTargetMatches,
  removeCustomField,
  removeRelation,
  setRelationLabel,
  toggleCustomFieldPrivate,
  updateCustomField,
} from "./entityPage";
import { useDelayedClose } from "../delayedClose";
import { ChapterEditor } from "../chapter/editorModule";
import { ShareCardModal, entityCardContent, type ShareCardContent } from "../../share";
import { TagInput } from "../tags/TagInput";
import { addEntityTag, removeEntityTag } from "../tags/tags";
import { byId } from "../worldLookup";
import "../pages.css";

export interface EntityPageProps {
  entity: Entity;
  categories: Category[];
  historyPanelOpen: boolean;
  onToggleHistory(): void;
  onDeleted(): void;
  /** A card of the entry was saved: the caller counts the share. */
  onCardShared(): void;
  /** The entry was just made: its name field takes the focus, its text selected. */
  isNew?: boolean;
}

const noBacklinks: MentionBacklink[] = [];
const noChapters: Chapter[] = [];

/** Where the entry is mentioned: drawn again when the backlinks or the category's colour change, not on other keystrokes of the page. */
const BacklinkList = memo(function BacklinkList({
  backlinks,
  color,
  onOpen,
}: {
  backlinks: MentionBacklink[];
  color: string | undefined;
  onOpen(b: MentionBacklink): void;
}) {
  return (
    <div className="backlink-list">
      {backlinks.map((b, i) => (
        <div
          key={`${b.sourceType}-${b.sourceId}-${i}`}
          className="backlink-item"
          style={color !== undefined ? { borderLeftColor: color } : undefined}
          {...buttonRoleProps(() => onOpen(b))}
          onClick={() => onOpen(b)}
        >
          <div className="backlink-source">{b.sourceTitle}</div>
          <div className="backlink-excerpt">"{b.excerpt}"</div>
        </div>
      ))}
    </div>
  );
});

/** Every chapter in order, those that mention the entry openable; drawn again only when that changes. */
const Timeline = memo(function Timeline({
  timeline,
  onOpen,
}: {
  timeline: TimelineEntry[];
  onOpen(chapterId: string): void;
}) {
  const t = useMessages();
  return (
    <div className="timeline-chips">
      {timeline.map((entry) => {
        const title = entry.title === "" ? t.common.untitled : entry.title;
        if (!entry.mentioned)
          return (
            <span key={entry.chapterId} className="timeline-chip unmentioned" title={title}>
              {title}
            </span>
          );
        const open = () => onOpen(entry.chapterId);
        return (
          <span key={entry.chapterId} className="timeline-chip" title={title} {...buttonRoleProps(open)} onClick={open}>
            {title}
          </span>
        );
      })}
    </div>
  );
});
// Growing from its content's width, the header lets the buttons beside it go
// to the next line where the page is narrow (the stylesheet's container rule).
const headerStyle = { flexGrow: 1, marginBottom: 0 };
const nameRowStyle = { flexDirection: "column", alignItems: "flex-start", gap: 8 } as const;
const categoryRowStyle = { display: "flex", alignItems: "center", gap: 8 };

function RelationComposer({ entity, others }: { entity: Entity; others: Entity[] }) {
  const t = useMessages();
  const [query, setQuery] = useState("");
  const [target, setTarget] = useState<string | null>(null);
  const { open, setOpen, fieldProps } = useDelayedClose();
  const [label, setLabel] = useState("");
  const matches = useMemo(() => relationTargetMatches(others, query), [others, query]);
  // The suggestion that Enter picks; Down and Up move it.
  const [active, setActive] = useState(0);
  const listed = open && matches.length > 0;
  const current = Math.min(active, matches.length - 1);

  const pick = (chosen: Entity) => {
    setTarget(chosen.id);
    setQuery(chosen.name);
    setOpen(false);
  };

  const add = () => {
    const chosen = others.find((e) => e.id === target);
    if (!chosen || !addRelation(entity.id, chosen.id, label)) return;
    setQuery("");
    setTarget(null);
    setLabel("");
  };

  return (
    <div className="relation-row relation-row-new">
      <input
        className="relation-label-input"
        value={label}
        placeholder={t.entity.relationLabel}
        onChange={(e) => setLabel(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") add();
        }}
      />
      <div className="relation-target-autocomplete">
        <input
          className="relation-target-input"
          value={query}
          placeholder={t.entity.searchEntity}
          role="combobox"
          aria-expanded={listed}
          aria-autocomplete="list"
          aria-controls={listed ? `relation-targets-${entity.id}` : undefined}
          aria-activedescendant={listed ? `relation-target-${matches[current].id}` : undefined}
          onChange={(e) => {
            setQuery(e.target.value);
            setTarget(null);
            setOpen(true);
            setActive(0);
          }}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown" || e.key === "ArrowUp") {
              if (matches.length === 0) return;
              e.preventDefault();
              if (!listed) {
                setOpen(true);
                setActive(0);
              } else {
                const step = e.key === "ArrowDown" ? 1 : -1;
                setActive(Math.max(0, Math.min(matches.length - 1, current + step)));
              }
            } else if (e.key === "Enter") {
              e.preventDefault();
              if (listed) pick(matches[current]);
              else add();
            }
          }}
          {...fieldProps}
        />
        {listed && (
          <div className="tag-suggestions" role="listbox" id={`relation-targets-${entity.id}`}>
            {matches.map((e, i) => (
              <div
                key={e.id}
                id={`relation-target-${e.id}`}
                role="option"
                aria-selected={i === current}
                className={i === current ? "tag-suggestion-item highlighted" : "tag-suggestion-item"}
                onMouseDown={(event) => {
                  event.preventDefault();
                  pick(e);
                }}
              >
                {e.name}
              </div>
            ))}
          </div>
        )}
      </div>
      <button type="button" className="icon-button" disabled={target === null} onClick={add}>
        +
      </button>
    </div>
  );
}

export function EntityPage({
  entity,
  categories,
  historyPanelOpen,
  onToggleHistory,
  onDeleted,
  onCardShared,
  isNew = false,
}: EntityPageProps) {
  const t = useMessages();
  const nameField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!isNew) return;
    nameField.current?.focus();
    nameField.current?.select();
  }, [isNew, entity.id]);
  // Opened from what went away with the page before (a mention in a chapter's text, say).
  useFocusWhenLost(nameField, entity.id);
  const world = kestrelStore((s) => s.kestrel);
  const [share, setShare] = useState<ShareCardContent | null>(null);
  const id = entity.id;

  const backlinks = useMemo(() => {
    const links = world ? entityBacklinks(world, id) : noBacklinks;
    return links.length === 0 ? noBacklinks : links;
  }, [world, id]);
  // The chips follow the chapters and which of them mention the entry, not
  // each new excerpt text (a keystroke in the entry's name changes those).
  const chapters = world?.chapters ?? noChapters;
  const mentionedKey = backlinks.map((b) => (b.sourceType === "chapter" ? b.sourceId : "")).join("\n");
  const mentioning = useMemo(
    () =>
      mentionedKey.split("\n").flatMap((sourceId) => (sourceId ? [{ sourceType: "chapter" as const, sourceId }] : [])),
    [mentionedKey],
  );
  const timeline = useMemo(() => chapterTimeline(chapters, mentioning), [chapters, mentioning]);
  const others = useMemo(() => (world ? world.entities.filter((e) => e.id !== id) : []), [world, id]);
  const category = categories.find((c) => c.id === entity.categoryId);

  const { updateEntity } = kestrelStore.getState();
  const nav = navigationStore.getState();

  const remove = async () => {
    const yes = await confirmDialog(t.dialogs.deleteEntityBody(entity.name), {
      title: t.dialogs.deleteEntityTitle,
      kind: "warning",
    });
    if (!yes) return;
    kestrelStore.getState().deleteEntity(id);
    onDeleted();
  };

  const openBacklink = useCallback(
    (b: MentionBacklink) =>
      b.sourceType === "chapter"
        ? navigationStore.getState().requestChapter(b.sourceId, id)
        : navigationStore.getState().requestEntity(b.sourceId),
    [id],
  );
  const openChapter = useCallback(
    (chapterId: string) => navigationStore.getState().requestChapter(chapterId, id),
    [id],
  );

  return (
    <div className="entity-page">
      <h1 className="visually-hidden">{entity.name || t.common.untitled}</h1>
      <div className="entity-page-main">
        <div className="chapter-pane-header">
          <div className="entity-header" style={headerStyle}>
            <div className="entity-portrait-placeholder" />
            <div className="entity-name-row" style={nameRowStyle}>
              <input
                ref={nameField}
                data-focus-landing=""
                className="entity-name-input"
                aria-label={t.entity.entityName}
                value={entity.name}
                onChange={(e) => updateEntity(id, { name: e.target.value })}
              />
              <div style={categoryRowStyle}>
                <select
                  className="category-select"
                  aria-label={t.entity.category}
                  value={entity.categoryId}
                  style={category ? { backgroundColor: category.color, color: "#fff" } : undefined}
                  onChange={(e) => updateEntity(id, { categoryId: e.target.value })}
                >
                  {categories.map((c) => (
                    <option key={c.id} value={c.id}>
                      {c.name}
                    </option>
                  ))}
                </select>
              </div>
            </div>
          </div>
          <div className="entity-header-actions">
            <button
              type="button"
              className="history-toggle-button"
              title={t.share.shareAsImage}
              aria-label={t.share.shareAsImage}
              onClick={() => world && setShare(entityCardContent(entity, world))}
            >
              <Share2 size={13} /> {t.entity.share}
            </button>
            <HistoryToggleButton open={historyPanelOpen} onToggle={onToggleHistory} />
          </div>
        </div>

        <div className="entity-tags-row">
          <TagInput
            selectedTagIds={entity.tags}
            onAdd={(name) => addEntityTag(id, name)}
            onRemove={(tagId) => removeEntityTag(id, tagId)}
          />
        </div>

        <div className="form-field form-field-wide">
          <span className="form-label">{t.entity.description}</span>
          <ChapterEditor
            key={id}
            label={t.entity.description}
            content={entity.content ?? emptyDoc}
            onChange={(doc) => updateEntity(id, { content: doc })}
          />
        </div>

        <div className="entity-mentions">
          <span className="entity-sidebar-label">{t.entity.mentionedIn}</span>
          {backlinks.length === 0 && <p className="placeholder-note">{t.entity.noMentions}</p>}
          <BacklinkList backlinks={backlinks} color={category?.color} onOpen={openBacklink} />
        </div>
      </div>

      <div className="entity-sidebar">
        <div>
          <span className="entity-sidebar-label" id="entity-summary-label">
            {t.entity.summary}
          </span>
          <textarea
            className="entity-summary-input"
            aria-labelledby="entity-summary-label"
            value={entity.summary}
            placeholder={t.entity.summaryPlaceholder}
            onChange={(e) => updateEntity(id, { summary: e.target.value })}
          />
        </div>

        <div>
          <div className="sidebar-section-header">
            <span className="entity-sidebar-label">{t.entity.customFields}</span>
            <button type="button" className="icon-button" onClick={() => addCustomField(id)}>
              +
            </button>
          </div>
          {entity.customFields.map((field, i) => {
            const hidden = field.private === true;
            const privacy = hidden ? t.entity.privateField : t.entity.publicField;
            return (
              <div key={i} className="custom-field-row">
                <input
                  className="custom-field-label"
                  aria-label={t.entity.fieldLabel}
                  value={field.label}
                  onChange={(e) => updateCustomField(id, i, { label: e.target.value })}
                />
                <input
                  className="custom-field-value"
                  aria-label={t.entity.fieldValue(field.label)}
                  value={field.value}
                  onChange={(e) => updateCustomField(id, i, { value: e.target.value })}
                />
                <button
                  type="button"
                  className="icon-button"
                  title={privacy}
                  aria-label={privacy}
                  aria-pressed={hidden}
                  onClick={() => toggleCustomFieldPrivate(id, i)}
                >
                  {hidden ? <EyeOff size={13} /> : <Eye size={13} />}
                </button>
                <button
                  type="button"
                  className="icon-button"
                  aria-label={t.entity.removeField(field.label)}
                  onClick={() => removeCustomField(id, i)}
                >
                  <X size={13} />
                </button>
              </div>
            );
          })}
        </div>

        <div>
          <span className="entity-sidebar-label">{t.entity.relations}</span>
          {entity.relations.map((r) => {
            const target = byId(world?.entities, r.targetEntityId);
            const name = target ? target.name : t.common.removedEntity;
            const open = () => nav.requestEntity(r.targetEntityId);
            return (
              <div key={r.id} className="relation-row">
                <input
                  className="relation-label-input"
                  value={r.label}
                  placeholder={t.entity.relationLabel}
                  onChange={(e) => setRelationLabel(id, r.id, e.target.value)}
                />
                {target ? (
                  <span className="relation-target-name" title={name} {...buttonRoleProps(open)} onClick={open}>
                    {name}
                  </span>
                ) : (
                  <span className="relation-target-name">{name}</span>
                )}
                <button
                  type="button"
                  className="icon-button"
                  aria-label={t.entity.removeRelation(name)}
                  onClick={() => removeRelation(id, r.id)}
                >
                  <X size={13} />
                </button>
              </div>
            );
          })}
          {others.length > 0 && <RelationComposer entity={entity} others={others} />}
          {entity.relations.length === 0 && others.length === 0 && (
            <p className="placeholder-note">{t.entity.noOtherEntities}</p>
          )}
        </div>

        <div>
          <span className="entity-sidebar-label">{t.entity.timeline}</span>
          {timeline.length === 0 && <p className="placeholder-note">{t.entity.noChapters}</p>}
          <Timeline timeline={timeline} onOpen={openChapter} />
        </div>

        <button type="button" className="form-button-danger" onClick={() => void remove()}>
          {t.entity.deleteEntity}
        </button>
      </div>

      {share && <ShareCardModal content={share} onClose={() => setShare(null)} onShared={onCardShared} />}
    </div>
  );
}
