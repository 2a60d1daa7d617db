import { useEffect, useRef, useSyncExternalStore } from "react";
import { useMessages } from "../i18n";
import { isTabKey, useDialogFocus } from "./focusTrap";
import {
  answerConfirm,
  currentConfirmRequest,
  type ConfirmRequest,
  registerConfirmHost,
  watchConfirmRequests,
} from "./dialogs";

/** Shows the current yes/no question over everything; it takes every key press while shown. */
export function ConfirmDialogHost() {
  const request = useSyncExternalStore(watchConfirmRequests, currentConfirmRequest);

  useEffect(() => registerConfirmHost(), []);

  useEffect(() => {
    if (!request) return;
    const onKey = (event: KeyboardEvent) => {
      // Tab moves between the question's buttons (./focusTrap).
      if (isTabKey(event)) return;
      event.stopPropagation();
      if (event.key === "Escape") answerConfirm(request, false);
      else if (event.key === "Enter") answerConfirm(request, true);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [request]);

  if (!request) return null;
  return <ConfirmCard request={request} />;
}

function ConfirmCard({ request }: { request: ConfirmRequest }) {
  const t = useMessages();
  const card = useRef<HTMLDivElement>(null);
  useDialogFocus(card);
  return (
    <div className="modal-overlay confirm-dialog-overlay">
      <div
        ref={card}
        className="modal-card unsaved-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={request.title}
        tabIndex={-1}
      >
        <div className="modal-body">
          <h2 className="unsaved-dialog-title">{request.title}</h2>
          <p className="unsaved-dialog-body">{request.body}</p>
          <div className="confirm-dialog-actions">
            <button type="button" className="form-button-secondary" onClick={() => answerConfirm(request, false)}>
              {t.common.cancel}
            </button>
            <button
              type="button"
              className={request.kind === "warning" ? "form-button-danger" : "form-button-primary"}
              onClick={() => answerConfirm(request, true)}
            >
              {request.confirmLabel ?? t.common.confirm}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
