// Stand-in for the publish page.

import { getPublishSettings } from "../../publish/settings";
import { kestrelStore } from "../../store/kestrelStore";
import type { PublishSettings } from "../../store/records";
import { publishUiStore } from "./publishUiStore";

export interface PublishPageProps {
  exporting: boolean;
  onExport(settings: PublishSettings): void;
  onExportGlossary(): void;
  onExportReviewed(): void;
  onExportEpubAndPdf(): void;
}

export function PublishPage({ exporting, onExport }: PublishPageProps) {
  const world = kestrelStore((s) => s.kestrel);
  const section = publishUiStore((s) => s.section);
  if (!world) return null;
  return (
    <div className="publish-page" data-section={section}>
      <h1>{world.name}</h1>
      <button type="button" className="form-button-primary" disabled={exporting} onClick={() => onExport(getPublishSettings(world))}>
        EPUB
      </button>
    </div>
  );
}

export default PublishPage;
