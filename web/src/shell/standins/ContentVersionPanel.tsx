// Stand-in for the version-history side panel: the current content and the
// versions found, each with a restore button.

import { useEffect, useState } from "react";
import { useMessages } from "../../i18n";
import type { DocNode } from "../../store/doc";
import { docPlainText } from "../../store/doc";
import type { ContentHistoryEntry } from "../../store/history";

export interface ContentVersionPanelProps {
  kestrelId: string;
  targetId: string;
  title: string;
  content: DocNode;
  fetchHistory(kestrelId: string, targetId: string): Promise<ContentHistoryEntry[]>;
  onRestore(content: DocNode): void;
  onClose(): void;
}

export function ContentVersionPanel({ kestrelId, targetId, title, content, fetchHistory, onRestore, onClose }: ContentVersionPanelProps) {
  const t = useMessages();
  const [versions, setVersions] = useState<ContentHistoryEntry[]>([]);
  useEffect(() => {
    let live = true;
    fetchHistory(kestrelId, targetId).then(
      (found) => live && setVersions(found),
      () => live && setVersions([]),
    );
    return () => {
      live = false;
    };
  }, [kestrelId, targetId, fetchHistory]);
  return (
    <aside className="version-panel">
      <header className="version-panel-header">
        <span>{title || t.common.untitled}</span>
        <button type="button" className="icon-button" aria-label={t.common.close} onClick={onClose}>
          ×
        </button>
      </header>
      <p className="version-current">{docPlainText(content).trim()}</p>
      <ul className="version-list">
        {[...versions].reverse().map((v) => (
          <li key={v.timestamp}>
            <span>{new Date(v.timestamp).toLocaleString(t.intlLocale)}</span>
            <button
              type="button"
              onClick={() => {
                onRestore(v.content);
                onClose();
              }}
            >
              ↺
            </button>
          </li>
        ))}
      </ul>
    </aside>
  );
}

export default ContentVersionPanel;
