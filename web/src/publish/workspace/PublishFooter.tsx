// The export strip under the side panel: the main export, the menu of the
// other exports and the one-line summary.

import { ChevronDown, ChevronUp } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { flushSync } from "react-dom";
import { useMessages } from "../../i18n";
import type { ExportFormat } from "../settings";
import { formatFileSize, type PublishSummary } from "../summary";
import { publishUiStore } from "./publishUiStore";
import { isTabKey, useReturnFocus } from "../../ui/focusTrap";

/**
 * The menu of the other exports, as a menu is by keys: its first entry takes
 * the focus as it opens, the arrows (and Home and End) move among its
 * entries, Escape or Tab closes it, and closed with the focus inside it the
 * focus goes back to the button that opened it.
 */
function SplitMenu({
  button,
  onClose,
  children,
}: {
  button: RefObject<HTMLButtonElement | null>;
  onClose(): void;
  children: ReactNode;
}) {
  const menu = useRef<HTMLDivElement>(null);
  useReturnFocus(menu, button);
  useEffect(() => {
    menu.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  const onKeyDown = (event: KeyboardEvent) => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 }[event.key];
    if (to !== undefined) {
      event.preventDefault();
      items[(to + items.length) % items.length]?.focus();
    } else if (isTabKey(event)) {
      event.preventDefault();
      onClose();
    }
  };
  return (
    <div ref={menu} className="publish-split-menu" role="menu" onKeyDown={onKeyDown}>
      {children}
    </div>
  );
}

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
  const splitButton = useRef<HTMLButtonElement>(null);
  const [closeMenu] = useState(() => () => setMenuOpen(false));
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
          <SplitMenu button={splitButton} onClose={closeMenu}>
            <div className="publish-split-menu-group">
              <span className="publish-split-menu-label">{t.publish.alsoExport}</span>
              {item(t.publish.alsoGlossaryOnly, props.onExportGlossary)}
              {item(t.publish.alsoRevisedOnly, props.onExportReviewed)}
              {item(t.publish.alsoEpubPdf, props.onExportEpubAndPdf, t.publish.alsoEpubPdfHint)}
            </div>
            <div className="publish-split-menu-divider" />
            {item(t.publish.saveAsPreset, () => publishUiStore.getState().setPresetDraft(""))}
          </SplitMenu>
        </>
      )}
      <div className="publish-footer-actions">
        {/* Busy, it stays in the Tab order with the focus on it, and a press starts nothing. */}
        <button
          type="button"
          className="publish-export-button"
          aria-disabled={props.busy || undefined}
          onClick={() => {
            if (!props.busy) props.onExport();
          }}
        >
          {props.busy ? t.publish.exporting : t.publish.exportAction(t.publish.formatShortName[props.format])}
        </button>
        <button
          ref={splitButton}
          type="button"
          className={menuOpen ? "publish-split-button active" : "publish-split-button"}
          aria-label={t.publish.exportOptions}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          {menuOpen ? <ChevronUp size={14} /> : <ChevronDown size={14} />}
        </button>
      </div>
      {note !== null && <p className="publish-footer-note">{note}</p>}
      <span className="publish-footer-summary">
        {t.publish.summaryLine(
          summary.includedChapters,
          summary.words,
          formatFileSize(summary.estimatedBytes, t.intlLocale),
        )}
      </span>
    </div>
  );
}
