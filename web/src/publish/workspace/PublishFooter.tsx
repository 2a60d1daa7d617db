// The export strip under the side panel: the main export, the menu of the
// other exports and the one-line summary.

import { ChevronDown, ChevronUp } from "lucide-react";
import { useState } from "react";
import { flushSync } from "react-dom";
import { useMessages } from "../../i18n";
import type { ExportFormat } from "../settings";
import { formatFileSize, type PublishSummary } from "../summary";
import { publishUiStore } from "./publishUiStore";

export interface PublishFooterProps {
  format: ExportFormat;
  summary: PublishSummary;
  busy: boolean;
  onExport(): void;
  onExportGlossary(): void;
  onExportReviewed(): void;
  onExportEpubAndPdf(): void;
}

export function PublishFooter(props: PublishFooterProps) {
  const t = useMessages();
  const [menuOpen, setMenuOpen] = useState(false);
  const note = publishUiStore((s) => s.exportNote);
  const { summary } = props;
  const choose = (action: () => void) => () => {
    // The menu is gone from the page before the entry's action starts.
    flushSync(() => setMenuOpen(false));
    action();
  };
  const item = (text: string, action: () => void, hint?: string) => (
    <button type="button" role="menuitem" className="publish-split-menu-item" onClick={choose(action)}>
      <span>{text}</span>
      {hint && <span className="publish-check-hint">{hint}</span>}
    </button>
  );
  return (
    <div className="publish-footer">
      {menuOpen && (
        <>
          <div className="publish-menu-scrim" onClick={() => setMenuOpen(false)} />
          <div className="publish-split-menu" role="menu">
            <div className="publish-split-menu-group">
              <span className="publish-split-menu-label">{t.publish.alsoExport}</span>
              {item(t.publish.alsoGlossaryOnly, props.onExportGlossary)}
              {item(t.publish.alsoRevisedOnly, props.onExportReviewed)}
              {item(t.publish.alsoEpubPdf, props.onExportEpubAndPdf, t.publish.alsoEpubPdfHint)}
            </div>
            <div className="publish-split-menu-divider" />
            {item(t.publish.saveAsPreset, () => publishUiStore.getState().setPresetDraft(""))}
          </div>
        </>
      )}
      <div className="publish-footer-actions">
        <button type="button" className="publish-export-button" disabled={props.busy} onClick={() => props.onExport()}>
          {props.busy ? t.publish.exporting : t.publish.exportAction(t.publish.formatShortName[props.format])}
        </button>
        <button
          type="button"
          className={menuOpen ? "publish-split-button active" : "publish-split-button"}
          aria-label={t.publish.exportOptions}
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          {menuOpen ? <ChevronUp size={14} /> : <ChevronDown size={14} />}
        </button>
      </div>
      {note !== null && <p className="publish-footer-note">{note}</p>}
      <span className="publish-footer-summary">
        {t.publish.summaryLine(summary.includedChapters, summary.words, formatFileSize(summary.estimatedBytes, t.intlLocale))}
      </span>
    </div>
  );
}
