// The content panel: glossary categories, how mentions are exported, the
// automatic table of contents and chapter page breaks.

import { useMessages } from "../../i18n";
import type { MentionsMode } from "../settings";
import { glossaryCountsByCategory } from "../summary";
import { PublishCheckbox, PublishRadio, PublishSegmented } from "./controls";
import { toggleExcluded } from "./ContentSection";
import type { PublishSectionProps } from "./PublishPage";

export const mentionModes: readonly MentionsMode[] = ["hybrid", "summaryOnly", "none"];

export function PublishContentPanel({ kestrel, settings, onChange }: PublishSectionProps) {
  const t = useMessages();
  const { glossary } = settings;
  const counts = glossaryCountsByCategory(kestrel, settings);
  const isEpub = settings.format === "epub";
  const modeText: Record<MentionsMode, [string, string]> = {
    hybrid: [t.epub.full, t.epub.fullDescription],
    summaryOnly: [t.epub.summaryOnly, t.epub.summaryOnlyDescription],
    none: [t.epub.none, t.epub.noneDescription],
  };
  const tocOff = settings.tocDepth === undefined;
  return (
    <>
      <span className="publish-panel-label">{t.publish.backMatter.glossary}</span>
      <p className="publish-hint">{t.publish.glossaryPanelHint}</p>
      <div className="publish-panel-block">
        {kestrel.categories.map((category) => (
          <PublishCheckbox
            key={category.id}
            checked={!glossary.excludedCategoryIds.includes(category.id)}
            onChange={() =>
              onChange({
                glossary: {
                  ...glossary,
                  excludedCategoryIds: toggleExcluded(glossary.excludedCategoryIds, category.id),
                },
              })
            }
            label={
              <>
                <span className="publish-category-dot" style={{ background: category.color }} />
                {category.name}
                <span className="publish-list-count">{counts[category.id] ?? 0}</span>
              </>
            }
          />
        ))}
        <PublishCheckbox
          checked={glossary.hidePrivateFields}
          onChange={(v) => onChange({ glossary: { ...glossary, hidePrivateFields: v } })}
          label={t.publish.hidePrivateFields}
        />
      </div>
      <div className="publish-panel-divider" />
      <span className="publish-panel-label">{t.publish.mentionsLabel}</span>
      {isEpub && (
        <div className="publish-panel-block">
          {mentionModes.map((mode) => (
            <PublishRadio
              key={mode}
              name="publish-mentions"
              checked={settings.mentions === mode}
              onChange={() => onChange({ mentions: mode })}
              label={modeText[mode][0]}
              description={modeText[mode][1]}
            />
          ))}
        </div>
      )}
      <PublishCheckbox
        checked={settings.mentionsLinkToGlossary}
        disabled={isEpub && settings.mentions === "none"}
        onChange={(v) => onChange({ mentionsLinkToGlossary: v })}
        label={t.publish.mentionsLinkToGlossary}
      />
      <p className="publish-hint">{isEpub ? t.publish.mentionsIndependent : t.publish.mentionsPlainHint}</p>
      <div className="publish-panel-divider" />
      <div className="publish-inspector-row">
        <span>{t.publish.tocLabel}</span>
        <PublishSegmented<number>
          ariaLabel={t.publish.tocLabel}
          value={settings.tocDepth ?? 0}
          options={[
            { value: 0, label: t.publish.tocOff },
            { value: 1, label: t.publish.tocDepthName(1) },
            { value: 2, label: t.publish.tocDepthName(2) },
          ]}
          onChange={(depth) => onChange({ tocDepth: depth === 1 || depth === 2 ? depth : undefined })}
        />
      </div>
      <PublishCheckbox
        checked={settings.tocFrontMatter}
        disabled={tocOff}
        onChange={(v) => onChange({ tocFrontMatter: v })}
        label={t.publish.tocFrontMatter}
      />
      <PublishCheckbox
        checked={settings.tocBackMatter}
        disabled={tocOff}
        onChange={(v) => onChange({ tocBackMatter: v })}
        label={t.publish.tocBackMatter}
      />
      <PublishCheckbox
        checked={settings.chapterStartsOnNewPage}
        onChange={(v) => onChange({ chapterStartsOnNewPage: v })}
        label={t.publish.chapterPageBreak}
      />
    </>
  );
}
