// The saved versions of one chapter's text or one entry's description, beside
// the chapter pane or the entry page: pick one to see what changed since,
// and restore it.

import { useEffect, useMemo, useRef, useState } from "react";
import { RotateCcw, X } from "lucide-react";
import { getMessages, useMessages } from "../../i18n";
import {
  entityNameResolver,
  kestrelStore,
  type ContentHistoryEntry,
  type DocNode,
  type NameResolver,
} from "../../store";
import { buttonRoleProps } from "../../ui/interaction";
import { useReturnFocus } from "../../ui/focusTrap";
import { DiffRunner, diffWorkersWork } from "./diffRunner";
import {
  buildDiffSegments,
  buildVersionEntries,
  segmentsOrNoChange,
  versionText,
  type DiffSegment,
  type VersionEntry,
} from "./versions";
import "../pages.css";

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

type DiffAnswer = { olderText: string; newerText: string; segments: DiffSegment[] };

/**
 * The segments of the two texts' difference, or null while they are being
 * worked out. A word diff of a long chapter takes seconds to minutes, so it
 * runs in the diff worker; only an answer for the texts asked about now is
 * shown, and a diff no longer wanted (another version picked, the panel
 * closed) is stopped. Where there is no worker at all it is worked out
 * here, while rendering. Either way it is worked out again only when one of
 * its two texts changes.
 */
function useDiffSegments(olderText: string | null, newerText: string | null): DiffSegment[] | null {
  const [offThread] = useState(diffWorkersWork);
  const here = useMemo(
    () => (!offThread && olderText !== null && newerText !== null ? buildDiffSegments(olderText, newerText) : null),
    [offThread, olderText, newerText],
  );
  const [answer, setAnswer] = useState<DiffAnswer | null>(null);
  const runner = useRef<DiffRunner | null>(null);

  useEffect(() => {
    if (!offThread || olderText === null || newerText === null) return;
    const r = (runner.current ??= new DiffRunner());
    let live = true;
    const show = (segments: DiffSegment[]) =>
      live && setAnswer({ olderText, newerText, segments: segmentsOrNoChange(segments) });
    r.run(olderText, newerText).then(
      (segments) => segments && show(segments),
      (error) => {
        console.warn("The version difference could not be worked out:", error);
        show([]);
      },
    );
    return () => {
      live = false;
      r.cancel();
    };
  }, [offThread, olderText, newerText]);

  useEffect(
    () => () => {
      runner.current?.dispose();
      runner.current = null;
    },
    [],
  );

  if (!offThread) return here;
  return answer && answer.olderText === olderText && answer.newerText === newerText ? answer.segments : null;
}

export function ContentVersionPanel(props: ContentVersionPanelProps) {
  const { kestrelId, targetId, title, onClose, onRestore } = props;
  const t = useMessages();
  // Watched so that the difference view reads today's names.
  const world = kestrelStore((s) => s.kestrel);
  const [entries, setEntries] = useState<VersionEntry[] | null>(null);
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  // Closed (or a version restored) from inside, it gives the focus back to the History button.
  const panel = useRef<HTMLElement>(null);
  useReturnFocus(panel);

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
  const diff = useDiffSegments(olderText, newerText);

  const activate = (entry: VersionEntry) => setSelectedKey(entry.isCurrent ? null : entry.key);

  return (
    <aside ref={panel} className="version-panel">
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
          {diff === null ? (
            <p className="placeholder-note">{t.version.loading}</p>
          ) : (
            <div className="version-diff-box">
              {diff.map((segment, i) => (
                <span
                  key={i}
                  className={
                    segment.added ? "version-diff-added" : segment.removed ? "version-diff-removed" : undefined
                  }
                >
                  {segment.text}
                </span>
              ))}
            </div>
          )}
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
