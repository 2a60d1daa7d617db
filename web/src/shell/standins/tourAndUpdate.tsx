// Stand-ins for the first-run tour and the update check and notice.

import { createPreferencesHandle } from "../../store/preferences";
import { useMessages } from "../../i18n";

const prefs = createPreferencesHandle();

export async function getOnboardingSeen(): Promise<boolean> {
  return (await prefs.get("onboardingSeen")) === true;
}

export async function setOnboardingSeen(seen: boolean): Promise<void> {
  await prefs.set("onboardingSeen", seen);
  await prefs.save();
}

export interface OnboardingProps {
  soundEnabled: boolean;
  onToggleSound(): void;
  onFinish(): void;
}

/** The tour's steps come with its own messages; until then it shows nothing. */
export function Onboarding(_props: OnboardingProps) {
  return null;
}

export interface UpdateInfo {
  version: string;
  novidadesUrl: string;
}

/** The update handle of the updater plugin. */
export type InstallableUpdate = { version: string };

/** The daily manifest check comes with the update service; until then nothing is found. */
export async function checkForUpdateNotice(_appVersion: string): Promise<UpdateInfo | null> {
  return null;
}

export async function findInstallableUpdate(): Promise<InstallableUpdate | null> {
  return null;
}

export async function setDismissedUpdateVersion(version: string): Promise<void> {
  await prefs.set("updateNoticeDismissedVersion", version);
  await prefs.save();
}

export interface UpdateNoticeProps {
  update: UpdateInfo;
  installable: InstallableUpdate | null;
  onDismiss(): void;
}

export function UpdateNotice({ update, onDismiss }: UpdateNoticeProps) {
  const t = useMessages();
  return (
    <div className="update-notice" role="status">
      <span className="update-notice-text">{t.update.available(update.version)}</span>
      <button type="button" className="update-notice-dismiss" aria-label={t.update.dismiss} title={t.update.dismiss} onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}
