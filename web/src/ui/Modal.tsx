import { useEffect, type ReactNode } from "react";
import { X } from "lucide-react";
import { useMessages } from "../i18n";

export interface ModalProps {
  title: string;
  onClose(): void;
  children?: ReactNode;
}

/** The frame of every in-page dialog other than the yes/no question. Escape or a click beside the card closes it. */
export function Modal({ title, onClose, children }: ModalProps) {
  const t = useMessages();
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
        className="modal-card"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="modal-header">
          <span className="modal-title">{title}</span>
          <button type="button" className="icon-button" aria-label={t.common.close} onClick={onClose}>
            <X size={15} />
          </button>
        </div>
        <div className="modal-body">{children}</div>
      </div>
    </div>
  );
}
