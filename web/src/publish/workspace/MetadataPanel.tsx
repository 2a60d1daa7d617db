// The metadata panel: the book as a reader's library would list it, and the
// EPUB checks as marked sentences.

import { Check } from "lucide-react";
import { useMessages } from "../../i18n";
import type { World } from "../../store/records";
import { cutText } from "../../store/text";
import { getCoverDesign } from "../cover/cover";
import { validatePublication } from "../summary";
import { CoverPreview } from "./CoverPreview";
import type { PublishSectionProps } from "./PublishPage";

/** Series and volume, then the year, those present joined by " · ". */
export function libraryMetaLine(world: World): string {
  const m = world.metadata ?? {};
  const parts: string[] = [];
  const series = (m.series ?? "").trim();
  if (series) parts.push(m.seriesIndex !== undefined && m.seriesIndex !== 0 ? `${series} #${m.seriesIndex}` : series);
  const year = (m.publishedAt ?? "").slice(0, 4);
  if (year) parts.push(year);
  return parts.join(" · ");
}

export function PublishMetadataPanel({ kestrel, settings }: PublishSectionProps) {
  const t = useMessages();
  const meta = libraryMetaLine(kestrel);
  const synopsis = (kestrel.description ?? "").split("\n")[0];
  const labels = t.publish.validation;
  const missing = t.publish.validationMissing;
  return (
    <>
      <span className="publish-panel-label">{t.publish.libraryPreview}</span>
      <div className="publish-library-row">
        <CoverPreview design={getCoverDesign(kestrel)} kestrel={kestrel} width={64} className="flat" />
        <div className="publish-library-text">
          <span className="publish-library-title">{kestrel.name}</span>
          <span className="publish-library-author">{kestrel.metadata?.author}</span>
          {meta && <span className="publish-library-meta">{meta}</span>}
          {synopsis && <span className="publish-library-meta">{cutText(synopsis, 60)}…</span>}
        </div>
      </div>
      <div className="publish-panel-divider" />
      <span className="publish-panel-label">{t.publish.validationTitle}</span>
      <ul className="publish-validation">
        {validatePublication(kestrel, settings).map((check) => (
          <li key={check.key} className={`publish-validation-item ${check.level}`}>
            <span className="publish-validation-mark" aria-hidden="true">
              {check.level === "ok" ? <Check size={12} strokeWidth={3} /> : "!"}
            </span>
            <span>{check.level === "ok" ? labels[check.key] : missing[check.key]}</span>
          </li>
        ))}
      </ul>
    </>
  );
}
