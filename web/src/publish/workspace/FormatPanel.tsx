// The format panel: what the export will hold and the file-name template
// with the name it gives.

import { useMessages } from "../../i18n";
import { appPackage } from "../../store/version";
import { computePublishSummary, formatFileSize } from "../summary";
import { buildExportFileName } from "../templates";
import { PublishField, PublishTextInput } from "./controls";
import type { PublishSectionProps } from "./PublishPage";

export function PublishFormatPanel({ kestrel, settings, onChange }: PublishSectionProps) {
  const t = useMessages();
  const p = t.publish;
  const summary = computePublishSummary(kestrel, settings);
  const rows: [string, string][] = [
    [p.summaryFormat, p.formatName[settings.format]],
    [p.summaryChapters, `${summary.includedChapters} / ${summary.totalChapters}`],
    [p.summaryWords, summary.words.toLocaleString(t.intlLocale)],
    [p.summaryGlossary, p.summaryGlossaryCards(summary.glossaryEntries)],
    [p.summarySize, formatFileSize(summary.estimatedBytes, t.intlLocale)],
  ];
  return (
    <>
      <span className="publish-panel-label">{p.exportSummary}</span>
      <dl className="publish-summary">
        {rows.map(([term, value]) => (
          <div key={term}>
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <div className="publish-panel-divider" />
      <PublishField label={p.fileName}>
        <PublishTextInput
          face="mono"
          value={settings.fileNameTemplate}
          onChange={(fileNameTemplate) => onChange({ fileNameTemplate })}
        />
      </PublishField>
      <p className="publish-hint mono">{buildExportFileName(kestrel, settings, appPackage.version)}</p>
      <p className="publish-hint">{p.variablesHint("{titulo} {versao} {data}")}</p>
    </>
  );
}
