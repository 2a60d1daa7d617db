// The content form: front matter, the chapters with their order and
// inclusion, and back matter.

import { ChevronDown, ChevronUp, Image, Trash } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useMessages } from "../../i18n";
import { docWordCount, entityNameResolver } from "../../store/doc";
import { kestrelStore } from "../../store/kestrelStore";
import type { PublishSettings, World } from "../../store/records";
import { appPackage } from "../../store/version";
import { buildDefaultRightsText } from "../matter";
import {
  chaptersInPublishOrder,
  getIncludedChapters,
  getPublishSettings,
  isChapterIncluded,
  isChapterReviewed,
  moveChapterInOrder,
} from "../settings";
import { fillTemplate, getTemplateVariables } from "../templates";
import { PublishCheckbox } from "./controls";
import { importWorldMapImage } from "./imageImport";
import type { PublishSectionProps } from "./PublishPage";

type TextEditorKey = "rightsPage" | "dedication" | "aboutAuthor";

const variablePattern = /\{[A-Za-z0-9_]+\}/;
const variableList = "{titulo} {autor} {ano} {isbn}";

/** `excludedChapterIds` with the chapter's membership toggled (every occurrence removed, or appended). */
export function toggleExcluded(excluded: readonly string[], chapterId: string): string[] {
  return excluded.includes(chapterId) ? excluded.filter((id) => id !== chapterId) : [...excluded, chapterId];
}

/** The dedication's note: its first line in curly quotes, or null when it is blank. */
export function dedicationNote(text: string | undefined): string | null {
  const trimmed = (text ?? "").trim();
  return trimmed ? `“${trimmed.split(/\r?\n/)[0]}”` : null;
}

function InlineEditor(props: {
  world: World;
  value: string;
  onText(text: string): void;
  onRestore?(): void;
  onClose(): void;
}) {
  const t = useMessages();
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => area.current?.focus(), []);
  const hasVariables = variablePattern.test(props.value);
  return (
    <li className="publish-inline-editor">
      <textarea
        ref={area}
        className="publish-textarea tall"
        value={props.value}
        onChange={(e) => props.onText(e.currentTarget.value)}
      />
      {hasVariables && (
        <div className="publish-variable-preview">
          <span className="publish-panel-label">{t.publish.variablePreview}</span>
          <p>{fillTemplate(props.value, getTemplateVariables(props.world, appPackage.version))}</p>
        </div>
      )}
      <div className="publish-inline-editor-footer">
        <span className="publish-hint">{t.publish.variablesHint(variableList)}</span>
        {props.onRestore && (
          <button type="button" className="publish-inline-action" onClick={props.onRestore}>
            {t.publish.restoreDefault}
          </button>
        )}
        <button type="button" className="form-button-secondary" onClick={props.onClose}>
          {t.common.close}
        </button>
      </div>
    </li>
  );
}

export function PublishContentSection({ kestrel, settings, onChange }: PublishSectionProps) {
  const t = useMessages();
  const [openTextEditor, setOpenTextEditor] = useState<TextEditorKey | null>(null);
  const [worldMapImporting, setWorldMapImporting] = useState(false);
  const { frontMatter, backMatter } = settings;

  const chapters = chaptersInPublishOrder(kestrel, settings);
  const included = getIncludedChapters(kestrel, settings).length;
  const allIncluded = included === kestrel.chapters.length;
  const resolver = entityNameResolver(kestrel);
  const hasMap = Boolean(kestrel.worldMap?.dataUrl);

  const front = (fields: Partial<PublishSettings["frontMatter"]>) =>
    onChange({ frontMatter: { ...frontMatter, ...fields } });
  const back = (fields: Partial<PublishSettings["backMatter"]>) =>
    onChange({ backMatter: { ...backMatter, ...fields } });
  const toggleEditor = (key: TextEditorKey) => setOpenTextEditor((open) => (open === key ? null : key));
  const editButton = (key: TextEditorKey) => (
    <button type="button" className="publish-inline-action" onClick={() => toggleEditor(key)}>
      {t.publish.edit}
    </button>
  );
  const close = () => setOpenTextEditor(null);
  /** Writes `frontMatter.worldMap` over the settings as they are once the import ends. */
  const setMapFlag = (on: boolean) => {
    const world = kestrelStore.getState().kestrel;
    if (!world) return;
    const current = getPublishSettings(world);
    kestrelStore.getState().setPublishSettings({ ...current, frontMatter: { ...current.frontMatter, worldMap: on } });
  };

  const chooseMap = async () => {
    setWorldMapImporting(true);
    try {
      const dataUrl = await importWorldMapImage();
      if (dataUrl) {
        kestrelStore.getState().setWorldMap({ dataUrl });
        setMapFlag(true);
      }
    } catch {
      // A file that cannot be read changes nothing.
    } finally {
      setWorldMapImporting(false);
    }
  };

  const dedication = dedicationNote(frontMatter.dedicationText);

  return (
    <div className="publish-content">
      <div className="publish-content-actions">
        <button
          type="button"
          className="publish-inline-action"
          onClick={() => onChange({ excludedChapterIds: allIncluded ? chapters.map((c) => c.id) : [] })}
        >
          {allIncluded ? t.publish.selectNone : t.publish.selectAll}
        </button>
      </div>

      <section className="publish-list-group">
        <span className="publish-field-label">{t.publish.frontMatterLabel}</span>
        <ul className="publish-list">
          <li className="publish-list-row">
            <PublishCheckbox
              checked={frontMatter.titlePage}
              onChange={(v) => front({ titlePage: v })}
              label={t.publish.frontMatter.titlePage}
            />
            <span className="publish-list-note">{t.publish.frontMatter.titlePageNote}</span>
          </li>
          <li className="publish-list-row">
            <PublishCheckbox
              checked={frontMatter.rightsPage}
              onChange={(v) => front({ rightsPage: v })}
              label={t.publish.frontMatter.rightsPage}
            />
            {editButton("rightsPage")}
          </li>
          {openTextEditor === "rightsPage" && (
            <InlineEditor
              world={kestrel}
              value={frontMatter.rightsPageText ?? buildDefaultRightsText(kestrel, appPackage.version)}
              onText={(text) => front({ rightsPageText: text })}
              onRestore={() => {
                const { rightsPageText: _, ...rest } = frontMatter;
                onChange({ frontMatter: rest });
              }}
              onClose={close}
            />
          )}
          <li className="publish-list-row">
            <PublishCheckbox
              checked={frontMatter.dedication}
              onChange={(v) => front({ dedication: v })}
              label={t.publish.frontMatter.dedication}
            />
            <span className="publish-list-note">{dedication ?? t.publish.frontMatter.dedicationEmpty}</span>
            {editButton("dedication")}
          </li>
          {openTextEditor === "dedication" && (
            <InlineEditor
              world={kestrel}
              value={frontMatter.dedicationText ?? ""}
              onText={(text) => front({ dedicationText: text })}
              onClose={close}
            />
          )}
          <li className="publish-list-row">
            <PublishCheckbox
              checked={frontMatter.worldMap}
              disabled={!hasMap}
              onChange={(v) => front({ worldMap: v })}
              label={t.publish.frontMatter.worldMap}
            />
            {hasMap ? (
              <>
                <img className="publish-map-thumb" src={kestrel.worldMap!.dataUrl} alt="" />
                <button
                  type="button"
                  className="icon-button"
                  title={t.publish.removeWorldMap}
                  aria-label={t.publish.removeWorldMap}
                  onClick={() => {
                    kestrelStore.getState().setWorldMap(undefined);
                    setMapFlag(false);
                  }}
                >
                  <Trash size={12} />
                </button>
              </>
            ) : (
              <span className="publish-list-note">{t.publish.frontMatter.worldMapEmpty}</span>
            )}
            <button
              type="button"
              className="publish-inline-action"
              disabled={worldMapImporting}
              onClick={() => void chooseMap()}
            >
              <Image size={11} /> {t.cover.chooseImage}
            </button>
          </li>
        </ul>
      </section>

      <section className="publish-list-group">
        <div className="publish-list-group-header">
          <span className="publish-field-label">{t.publish.chaptersLabel}</span>
          <span className="publish-hint">{t.publish.chaptersIncluded(included, kestrel.chapters.length)}</span>
        </div>
        <ul className="publish-list">
          {chapters.map((chapter, index) => {
            const isIncluded = isChapterIncluded(settings, chapter.id);
            return (
              <li key={chapter.id} className={isIncluded ? "publish-list-row" : "publish-list-row excluded"}>
                <span className="publish-reorder">
                  <button
                    type="button"
                    aria-label={t.publish.moveUp}
                    disabled={index === 0}
                    onClick={() => onChange({ chapterOrder: moveChapterInOrder(kestrel, settings, chapter.id, -1) })}
                  >
                    <ChevronUp size={11} />
                  </button>
                  <button
                    type="button"
                    aria-label={t.publish.moveDown}
                    disabled={index === chapters.length - 1}
                    onClick={() => onChange({ chapterOrder: moveChapterInOrder(kestrel, settings, chapter.id, 1) })}
                  >
                    <ChevronDown size={11} />
                  </button>
                </span>
                <PublishCheckbox
                  checked={isIncluded}
                  onChange={() =>
                    onChange({ excludedChapterIds: toggleExcluded(settings.excludedChapterIds, chapter.id) })
                  }
                  label={chapter.title || t.common.untitled}
                />
                {!isChapterReviewed(chapter) && <span className="publish-badge">{t.publish.draftBadge}</span>}
                <span className="publish-list-count">
                  {docWordCount(chapter.content, resolver).toLocaleString(t.intlLocale)}
                </span>
              </li>
            );
          })}
        </ul>
      </section>

      <section className="publish-list-group">
        <span className="publish-field-label">{t.publish.backMatterLabel}</span>
        <ul className="publish-list">
          <li className="publish-list-row">
            <PublishCheckbox
              checked={backMatter.glossary}
              onChange={(v) => back({ glossary: v })}
              label={t.publish.backMatter.glossary}
            />
          </li>
          <li className="publish-list-row">
            <PublishCheckbox
              checked={backMatter.aboutAuthor}
              onChange={(v) => back({ aboutAuthor: v })}
              label={t.publish.backMatter.aboutAuthor}
            />
            {editButton("aboutAuthor")}
          </li>
          {openTextEditor === "aboutAuthor" && (
            <InlineEditor
              world={kestrel}
              value={backMatter.aboutAuthorText ?? ""}
              onText={(text) => back({ aboutAuthorText: text })}
              onClose={close}
            />
          )}
        </ul>
      </section>
    </div>
  );
}
