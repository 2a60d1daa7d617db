// The publish workspace: the open section's form in the centre, its panel
// at the side and the export footer under the panel.

import type { ComponentType } from "react";
import { useMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { overlay, type PublishSettings, type World } from "../../store/records";
import { getPublishSettings } from "../settings";
import { computePublishSummary } from "../summary";
import { PublishFooter } from "./PublishFooter";
import { publishUiStore, type PublishSection } from "./publishUiStore";
import { sectionComponents } from "./sections";
import "./publish.css";

export interface PublishPageProps {
  exporting: boolean;
  onExport(): void;
  onExportGlossary(): void;
  onExportReviewed(): void;
  onExportEpubAndPdf(): void;
}

/** What every section component receives; the metadata and cover ones ignore `onChange`. */
export interface PublishSectionProps {
  kestrel: World;
  settings: PublishSettings;
  onChange(partial: Partial<PublishSettings>): void;
}

export interface SectionComponents {
  Centre: ComponentType<PublishSectionProps>;
  Panel: ComponentType<PublishSectionProps>;
}

/**
 * `settings` with `partial` laid over it at the top level: nested records are
 * replaced whole, and a field given with no value is removed.
 */
export function mergePublishSettings(settings: PublishSettings, partial: Partial<PublishSettings>): PublishSettings {
  return overlay(settings, partial);
}

export function PublishPage(props: PublishPageProps) {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  const setPublishSettings = kestrelStore((s) => s.setPublishSettings);
  const section: PublishSection = publishUiStore((s) => s.section);
  if (!world) return null;

  const settings = getPublishSettings(world);
  const summary = computePublishSummary(world, settings);
  const onChange = (partial: Partial<PublishSettings>) => setPublishSettings(mergePublishSettings(settings, partial));
  const { Centre, Panel } = sectionComponents[section];
  const sectionProps = { kestrel: world, settings, onChange };

  return (
    <div className="publish-page">
      <section className="publish-center">
        <header className="publish-center-header">
          <h1>{t.publish.sectionName[section]}</h1>
          <p>{t.publish.sectionSubtitle[section]}</p>
        </header>
        <div className="publish-center-body">
          <Centre {...sectionProps} />
        </div>
      </section>
      <aside className="publish-panel">
        <div className="publish-panel-body">
          <Panel {...sectionProps} />
        </div>
        <PublishFooter
          format={settings.format}
          summary={summary}
          busy={props.exporting}
          onExport={() => void props.onExport()}
          onExportGlossary={() => void props.onExportGlossary()}
          onExportReviewed={() => void props.onExportReviewed()}
          onExportEpubAndPdf={() => void props.onExportEpubAndPdf()}
        />
      </aside>
    </div>
  );
}

export default PublishPage;
