// The format form: the export format, the interior typography, the PDF and
// EPUB options, and a small interior page that shows the typography.

import { useMessages } from "../../i18n";
import { entityNameResolver } from "../../store/doc";
import { cutText } from "../../store/text";
import type { PublishSettings, World } from "../../store/records";
import { isEmbeddableFont } from "../exportFonts";
import { bookDocument, bookPlainText } from "../outline";
import {
  defaultPublishSettings,
  exportFormats,
  getFontStack,
  getIncludedChapters,
  getPdfSettings,
  normalizePublishFont,
  publishFonts,
  sceneSeparators,
  type ChapterOpening,
  type PdfPageSize,
  type SceneSeparator,
} from "../settings";
import { PublishCheckbox, PublishField, PublishSegmented, PublishTextInput } from "./controls";
import type { PublishSectionProps } from "./PublishPage";

export const pageSizeOptions: readonly PdfPageSize[] = ["a5", "trade", "a4"];
export const chapterOpenings: readonly ChapterOpening[] = ["dropCap", "smallCaps", "none"];
export const separatorOptions: readonly SceneSeparator[] = ["asterisks", "fleuron", "dash"];

export const excerptLength = 260;

/** The beginning of the first published chapter as one line, or "" when there is none. */
export function interiorExcerpt(world: World, settings: PublishSettings): string {
  const first = getIncludedChapters(world, settings)[0];
  if (!first) return "";
  return cutText(
    bookPlainText(bookDocument(first.content), entityNameResolver(world)).replace(/\s+/gu, " ").trim(),
    excerptLength,
  );
}

export function lineHeightLabel(value: number, locale: string): string {
  return value.toLocaleString(locale, { minimumFractionDigits: 1, maximumFractionDigits: 3 });
}

export function PublishFormatSection({ kestrel, settings, onChange }: PublishSectionProps) {
  const t = useMessages();
  const p = t.publish;
  // A record from elsewhere may lack these two; it is shown with their defaults.
  const defaults = defaultPublishSettings();
  const typography = settings.typography ?? defaults.typography;
  const epub = settings.epub ?? defaults.epub;
  const isEpub = settings.format === "epub";
  const isPdf = settings.format === "pdf";
  const font = normalizePublishFont(typography.font);
  const pdf = getPdfSettings(settings);
  const embeddable = isEmbeddableFont(font);
  const first = getIncludedChapters(kestrel, settings)[0];
  const excerpt = interiorExcerpt(kestrel, settings);

  const type = (fields: Partial<PublishSettings["typography"]>) =>
    onChange({ typography: { ...typography, ...fields } });
  const setPdf = (fields: Partial<typeof pdf>) => onChange({ pdf: { ...pdf, ...fields } });
  const setEpub = (fields: Partial<PublishSettings["epub"]>) => onChange({ epub: { ...epub, ...fields } });

  return (
    <div className="publish-format">
      <div className="publish-format-cards">
        {exportFormats.map((format) => (
          <button
            key={format}
            type="button"
            className={format === settings.format ? "publish-format-card active" : "publish-format-card"}
            onClick={() => onChange({ format })}
          >
            <span className="publish-format-name">{p.formatName[format]}</span>
            <span className="publish-format-description">{p.formatDescription[format]}</span>
          </button>
        ))}
      </div>
      <div className="publish-format-columns">
        <div className="publish-format-controls">
          <span className="publish-field-label">{p.typography}</span>
          {isEpub && (
            <label className="publish-inspector-row">
              <span>{p.typographyFont}</span>
              <select className="publish-input" value={font} onChange={(e) => type({ font: e.currentTarget.value })}>
                {publishFonts.map((name) => (
                  <option key={name} value={name}>
                    {name}
                  </option>
                ))}
              </select>
            </label>
          )}
          {(isEpub || isPdf) && (
            <>
              <label className="publish-inspector-row">
                <span>{p.typographySize}</span>
                <input
                  type="range"
                  min={8}
                  max={16}
                  step={0.5}
                  value={typography.sizePt}
                  onChange={(e) => type({ sizePt: Number(e.currentTarget.value) })}
                />
                <span className="publish-inspector-value">{`${typography.sizePt} pt`}</span>
              </label>
              <label className="publish-inspector-row">
                <span>{p.typographyLineHeight}</span>
                <input
                  type="range"
                  min={1.1}
                  max={2}
                  step={0.05}
                  value={typography.lineHeight}
                  onChange={(e) => type({ lineHeight: Number(e.currentTarget.value) })}
                />
                <span className="publish-inspector-value">{lineHeightLabel(typography.lineHeight, t.intlLocale)}</span>
              </label>
              <div className="publish-inspector-row">
                <span>{p.typographyOpening}</span>
                <PublishSegmented
                  ariaLabel={p.typographyOpening}
                  value={typography.chapterOpening}
                  options={chapterOpenings.map((value) => ({ value, label: p.openingName[value] }))}
                  onChange={(chapterOpening) => type({ chapterOpening })}
                />
              </div>
            </>
          )}
          <div className="publish-inspector-row">
            <span>{p.typographySeparator}</span>
            <PublishSegmented
              ariaLabel={p.typographySeparator}
              value={typography.sceneSeparator}
              options={separatorOptions.map((value) => ({ value, label: sceneSeparators[value] }))}
              onChange={(sceneSeparator) => type({ sceneSeparator })}
            />
          </div>
          {isPdf && (
            <>
              <div className="publish-panel-divider" />
              <span className="publish-field-label">{p.pdfSpecific}</span>
              <label className="publish-inspector-row">
                <span>{p.pdfPageSize}</span>
                <select
                  className="publish-input"
                  value={pdf.pageSize}
                  onChange={(e) => setPdf({ pageSize: e.currentTarget.value as PdfPageSize })}
                >
                  {pageSizeOptions.map((size) => (
                    <option key={size} value={size}>
                      {p.pageSizeName[size]}
                    </option>
                  ))}
                </select>
              </label>
              <p className="publish-hint">{p.pageSizeHint[pdf.pageSize]}</p>
              <PublishCheckbox
                checked={pdf.pageNumbers}
                onChange={(v) => setPdf({ pageNumbers: v })}
                label={p.pdfPageNumbers}
              />
              <PublishCheckbox
                checked={pdf.runningHead}
                onChange={(v) => setPdf({ runningHead: v })}
                label={p.pdfRunningHead}
              />
              <p className="publish-hint">{p.pdfCoverNote}</p>
              <p className="publish-hint">{p.pdfFontNote}</p>
            </>
          )}
          {isEpub && (
            <>
              <div className="publish-panel-divider" />
              <span className="publish-field-label">{p.epubSpecific}</span>
              <PublishCheckbox
                checked={epub.embedFonts && embeddable}
                disabled={!embeddable}
                hint={embeddable ? undefined : p.fontNotEmbeddable}
                onChange={(v) => setEpub({ embedFonts: v })}
                label={p.embedFonts}
              />
              <PublishCheckbox
                checked={epub.allowReaderFontChange}
                onChange={(v) => setEpub({ allowReaderFontChange: v })}
                label={p.allowReaderFontChange}
              />
              <PublishCheckbox
                checked={epub.includeConnectionMap}
                onChange={(v) => setEpub({ includeConnectionMap: v })}
                label={p.includeConnectionMap}
              />
              <PublishField label={p.watermark}>
                <PublishTextInput
                  placeholder={p.watermarkPlaceholder}
                  value={epub.watermark}
                  onChange={(watermark) => setEpub({ watermark })}
                />
              </PublishField>
            </>
          )}
        </div>
        <div className="publish-format-preview">
          <span className="publish-field-label">{p.interiorPreview}</span>
          <div
            className="publish-interior-page"
            style={{
              fontFamily: getFontStack(font),
              fontSize: `${typography.sizePt}pt`,
              lineHeight: typography.lineHeight,
            }}
          >
            <div className="publish-interior-eyebrow">{p.chaptersLabel}</div>
            <div className="publish-interior-title">{first?.title || t.common.untitled}</div>
            <p className={`publish-interior-body opening-${typography.chapterOpening}`}>
              {excerpt || p.rightsTemplate.fictionNote}
            </p>
            <div className="publish-interior-separator">{sceneSeparators[typography.sceneSeparator]}</div>
          </div>
          <p className="publish-hint">{p.interiorPreviewHint}</p>
        </div>
      </div>
    </div>
  );
}
