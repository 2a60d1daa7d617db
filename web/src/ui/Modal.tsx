import { useEffect, useId, useRef, type ReactNode } from "react";
import { X } from "lucide-react";
import { useMessages } from "../i18n";
import { useDialogFocus } from "./focusTrap";

export interface ModalProps {
  title: string;
  onClose(): void;
  children?: ReactNode;
}

/**
 * The frame of every in-page dialog other than the yes/no question. Escape or
 * a click beside the card closes it; the keyboard focus moves in, stays in
 * and goes back to where it was (./focusTrap).
 */
export function Modal({ title, onClose, children }: ModalProps) {
  const t = useMessages();
  const card = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogFocus(card);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  return (
    <div className="modal-overlay" onClick={onClose}>
      <div
        ref={card}
        className="modal-card"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="modal-header">
          <h2 className="modal-title" id={titleId}>
            {title}
          </h2>
          <button type="button" className="icon-button" aria-label={t.common.close} onClick={onClose}>
            <X size={15} />
          </button>
        </div>
        <div className="modal-body">{children}</div>
      </div>
    </div>
  );
}
