// The saved versions of one chapter's text or one entry's description, beside
// the chapter pane or the entry page: pick one to see what changed since,
// and restore it.

import { useEffect, useMemo, useRef, useState } from "react";
import { RotateCcw, X } from "lucide-react";
import { getMessages, useMessages } from "../i18n";
import { entityNameResolver, kestrelStore, type ContentHistoryEntry, type DocNode, type NameResolver } from "../store";
import { buttonRoleProps } from "../ui/interaction";
import { buildDiffSegments, buildVersionEntries, versionText, type VersionEntry } from "./versions";
import "./pages.css";

export interface ContentVersionPanelProps {
  kestrelId: string;
  targetId: string;
  title: string;
  content: DocNode;
  fetchHistory(kestrelId: string, targetId: string): Promise<ContentHistoryEntry[]>;
  onRestore(content: DocNode): void;
  onClose(): void;
}

const noWorldNames: NameResolver = () => getMessages().common.removedEntity;

function currentResolver(): NameResolver {
  const world = kestrelStore.getState().kestrel;
  return world ? entityNameResolver(world) : noWorldNames;
}

export function ContentVersionPanel(props: ContentVersionPanelProps) {
  const { kestrelId, targetId, title, onClose, onRestore } = props;
  const t = useMessages();
  // Watched so that the difference view reads today's names.
  const world = kestrelStore((s) => s.kestrel);
  const [entries, setEntries] = useState<VersionEntry[] | null>(null);
  const [selectedKey, setSelectedKey] = useState<string | null>(null);

  // A load takes the text, the loader, the language and the names of the moment it starts.
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    let live = true;
    const content = latest.current.content;
    const messages = getMessages();
    const resolve = currentResolver();
    const build = (history: readonly ContentHistoryEntry[]) => {
      try {
        return buildVersionEntries(content, history, new Date(), messages, resolve);
      } catch {
        return buildVersionEntries(content, [], new Date(), messages, resolve);
      }
    };
    setEntries(null);
    setSelectedKey(null);
    let loading: Promise<ContentHistoryEntry[]>;
    try {
      loading = latest.current.fetchHistory(kestrelId, targetId);
    } catch (error) {
      loading = Promise.reject(error);
    }
    loading.then(
      (history) => live && setEntries(build(history)),
      () => live && setEntries(build([])),
    );
    return () => {
      live = false;
    };
  }, [kestrelId, targetId]);

  const selected = entries?.find((e) => e.key === selectedKey && !e.isCurrent);
  const current = entries?.[0];
  const resolve = world ? entityNameResolver(world) : noWorldNames;
  const olderText = selected ? versionText(selected.content, resolve) : null;
  const newerText = current ? versionText(current.content, resolve) : null;
  // A word diff of a long chapter takes seconds: it is worked out again only
  // when one of its two texts changes, not on every keystroke elsewhere.
  const diff = useMemo(
    () => (olderText !== null && newerText !== null ? buildDiffSegments(olderText, newerText) : []),
    [olderText, newerText],
  );

  const activate = (entry: VersionEntry) => setSelectedKey(entry.isCurrent ? null : entry.key);

  return (
    <aside className="version-panel">
      <div className="version-panel-header">
        <span className="version-panel-title">{t.version.panelTitle(title || t.common.untitled)}</span>
        <button
          type="button"
          className="version-panel-close"
          title={t.version.closeHistory}
          aria-label={t.version.closeHistory}
          onClick={onClose}
        >
          <X size={15} />
        </button>
      </div>
      {entries === null ? (
        <p className="placeholder-note">{t.version.loading}</p>
      ) : (
        <div className="version-timeline">
          {entries.map((entry, i) => {
            const isSelected = entry.key === selectedKey;
            return (
              <div
                key={entry.key}
                className={isSelected ? "version-entry selected" : "version-entry"}
                {...buttonRoleProps(() => activate(entry))}
                onClick={() => activate(entry)}
              >
                <div className="version-entry-marker">
                  <span
                    className={
                      "version-entry-dot" + (entry.isCurrent ? " current" : "") + (isSelected ? " selected" : "")
                    }
                  />
                  {i < entries.length - 1 && <span className="version-entry-line" />}
                </div>
                <div className="version-entry-body">
                  <div className="version-entry-label">{entry.label}</div>
                  <div className="version-entry-meta">{entry.deltaLabel}</div>
                </div>
              </div>
            );
          })}
        </div>
      )}
      {selected && (
        <>
          <div className="version-diff-box">
            {diff.map((segment, i) => (
              <span
                key={i}
                className={segment.added ? "version-diff-added" : segment.removed ? "version-diff-removed" : undefined}
              >
                {segment.text}
              </span>
            ))}
          </div>
          <button
            type="button"
            className="version-restore-button"
            onClick={() => {
              onRestore(selected.content);
              onClose();
            }}
          >
            <RotateCcw size={13} /> {t.version.restore}
          </button>
        </>
      )}
    </aside>
  );
}

export default ContentVersionPanel;
