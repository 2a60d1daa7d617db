import { RotateCcwClock } from "lucide-react";
import { useMessages } from "../i18n";

/** The header button of a chapter or an entry that shows and hides its version history. */
export function HistoryToggleButton({ open, onToggle }: { open: boolean; onToggle(): void }) {
  const t = useMessages();
  return (
    <button
      type="button"
      className={open ? "history-toggle-button active" : "history-toggle-button"}
      aria-expanded={open}
      onClick={onToggle}
    >
      <RotateCcwClock size={13} /> {t.entity.history}
    </button>
  );
}
