import { useEffect, useRef } from "react";
import { useMessages } from "../i18n";
import { useDialogFocus } from "../ui/focusTrap";

export interface SaveOnCloseDialogProps {
  busy: boolean;
  onSave(): void;
  onDiscard(): void;
  onCancel(): void;
}

/** Save, Don't save or Cancel, when the window is closed with unsaved changes. Escape cancels, Enter saves. */
export function SaveOnCloseDialog({ busy, onSave, onDiscard, onCancel }: SaveOnCloseDialogProps) {
  const t = useMessages();
  const saveButton = useRef<HTMLButtonElement>(null);
  const card = useRef<HTMLDivElement>(null);
  useDialogFocus(card);

  useEffect(() => saveButton.current?.focus(), []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        onCancel();
      } else if (event.key === "Enter") {
        // Enter means Save wherever the focus is, never the focused button.
        event.preventDefault();
        if (!busy) onSave();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [busy, onSave, onCancel]);

  return (
    <div className="modal-overlay">
      <div
        ref={card}
        className="modal-card unsaved-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t.dialogs.saveOnCloseTitle}
        tabIndex={-1}
      >
        <div className="modal-body">
          <h2 className="unsaved-dialog-title">{t.dialogs.saveOnCloseTitle}</h2>
          <p className="unsaved-dialog-body">{t.dialogs.saveOnCloseBody}</p>
          <div className="unsaved-dialog-actions">
            <button type="button" className="form-button-secondary" disabled={busy} onClick={onCancel}>
              {t.common.cancel}
            </button>
            <div className="unsaved-dialog-decisions">
              <button type="button" className="form-button-secondary" disabled={busy} onClick={onDiscard}>
                {t.dialogs.dontSave}
              </button>
              <button ref={saveButton} type="button" className="form-button-primary" disabled={busy} onClick={onSave}>
                {busy ? t.dialogs.saving : t.common.save}
              </button>
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
