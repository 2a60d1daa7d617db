// The screen shown while no world is open: create one under a name, open a
// world file, or reopen a recent one.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { getMessages, useMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { fileDisplayName, forgetRecentFile, listRecentFiles, recentFileName } from "../../store/preferences";
import { openWorldFile, openWorldWithPicker } from "../../store/file/fileOperations";
import { showError } from "../../ui/dialogs";
import { useFocusWhenLost } from "../../ui/focusTrap";
import { countUsage } from "../usage";

export interface RecentEntry {
  path: string;
  label: string;
}

/** The recent files with their labels: the stored world name, else the file's name. */
export async function loadRecentEntries(): Promise<RecentEntry[]> {
  const paths = await listRecentFiles();
  return Promise.all(
    paths.map(async (path) => ({ path, label: (await recentFileName(path)) ?? fileDisplayName(path) })),
  );
}

/** Creates a world under the trimmed name and counts it; a blank name does nothing. True when created. */
export function createWorldNamed(name: string): boolean {
  const trimmed = name.trim();
  if (trimmed === "") return false;
  kestrelStore.getState().newKestrel(trimmed);
  countUsage("kestrelsCreated");
  return true;
}

export function StartScreen() {
  const t = useMessages();
  const [name, setName] = useState(() => getMessages().welcome.defaultKestrelName);
  const [recent, setRecent] = useState<RecentEntry[]>([]);
  // Shown after the consent screen or a closed world, whose controls had the focus.
  const heading = useRef<HTMLHeadingElement>(null);
  useFocusWhenLost(heading);

  useEffect(() => {
    let live = true;
    loadRecentEntries().then(
      (entries) => live && setRecent(entries),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    createWorldNamed(name);
  };

  const openExisting = async () => {
    try {
      await openWorldWithPicker();
    } catch (error) {
      await showError(getMessages().errors.open, error);
    }
  };

  const openRecent = async (entry: RecentEntry) => {
    try {
      await openWorldFile(entry.path);
    } catch (error) {
      try {
        await forgetRecentFile(entry.path);
      } catch {
        /* the entry is still taken off the screen */
      }
      setRecent((list) => list.filter((e) => e.path !== entry.path));
      await showError(getMessages().errors.open, error);
    }
  };

  return (
    <div className="welcome-screen">
      <h1 ref={heading} tabIndex={-1} data-focus-landing="">
        {t.welcome.title}
      </h1>
      <p>{t.welcome.subtitle}</p>
      <form className="welcome-form" onSubmit={submit}>
        <input type="text" value={name} placeholder={t.welcome.kestrelName} onChange={(e) => setName(e.target.value)} />
        <button type="submit">{t.welcome.newKestrel}</button>
      </form>
      <button type="button" className="welcome-open-link" onClick={() => void openExisting()}>
        {t.welcome.openExisting}
      </button>
      {recent.length > 0 && (
        <div className="welcome-recent">
          <span className="welcome-recent-label">{t.welcome.recent}</span>
          <ul className="welcome-recent-list">
            {recent.map((entry) => (
              <li key={entry.path}>
                <button
                  type="button"
                  className="welcome-recent-item"
                  title={entry.path}
                  onClick={() => void openRecent(entry)}
                >
                  {entry.label}
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
