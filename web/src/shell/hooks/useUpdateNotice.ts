// The update check at start-up and the notice it leads to: the newer version
// found, and the updater's handle when it can install that version itself.

import { useEffect, useRef, useState } from "react";
import { appVersion } from "../../store/version";
import { bestEffort } from "../../ui/bestEffort";
import {
  checkForUpdateNotice,
  findInstallableUpdate,
  setDismissedUpdateVersion,
  type InstallableUpdate,
  type UpdateInfo,
} from "../update";

export interface UpdateNoticeState {
  /** The newer version to tell of, or null. */
  update: UpdateInfo | null;
  installable: InstallableUpdate | null;
  /** The user put the notice away: that version is not told of again. */
  dismiss(): void;
}

export interface UpdateChecks {
  check(running: string): Promise<UpdateInfo | null>;
  findInstallable(): Promise<InstallableUpdate | null>;
}

const realChecks: UpdateChecks = { check: checkForUpdateNotice, findInstallable: findInstallableUpdate };

/**
 * Runs the check once per page load, even when the root's effects run twice,
 * or takes over the check the page's start began (`begun`).
 */
export function useUpdateNotice(
  checks: UpdateChecks = realChecks,
  begun?: Promise<UpdateInfo | null>,
): UpdateNoticeState {
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [installable, setInstallable] = useState<InstallableUpdate | null>(null);
  const updateCheck = useRef<Promise<UpdateInfo | null> | null>(null);
  const installableCheck = useRef<Promise<InstallableUpdate | null> | null>(null);
  useEffect(() => {
    let live = true;
    updateCheck.current ??= begun ?? checks.check(appVersion);
    void bestEffort(
      "Não foi possível verificar se há atualização:",
      updateCheck.current.then(async (info) => {
        if (!live || !info) return;
        setUpdate(info);
        installableCheck.current ??= checks.findInstallable();
        const handle = await installableCheck.current;
        if (live) setInstallable(handle);
      }),
    );
    return () => {
      live = false;
    };
    // A later `begun` starts nothing new: the ref keeps the first check.
  }, [checks, begun]);
  return {
    update,
    installable,
    dismiss: () => {
      if (!update) return;
      void bestEffort("Não foi possível guardar a versão dispensada:", setDismissedUpdateVersion(update.version));
      setUpdate(null);
    },
  };
}
