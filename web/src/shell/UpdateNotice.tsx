import { useState } from "react";
import { X } from "lucide-react";
import { useMessages } from "../i18n";
import { getHost } from "../host";
import { bestEffort } from "../ui/bestEffort";
import { installUpdate, type InstallableUpdate, type UpdateInfo } from "./update";

export interface UpdateNoticeProps {
  update: UpdateInfo;
  /** The update the program can install itself, or null: then only the notes and dismiss are offered. */
  installable: InstallableUpdate | null;
  onDismiss(): void;
}

type InstallState = "idle" | "installing" | "failed";

/** The bar above the top bar that tells of a newer release. */
export function UpdateNotice({ update, installable, onDismiss }: UpdateNoticeProps) {
  const t = useMessages();
  const [state, setState] = useState<InstallState>("idle");

  const install = () => {
    if (!installable) return;
    setState("installing");
    installUpdate(installable).catch(() => setState("failed"));
  };

  return (
    <div className="update-notice" role="status">
      <span className="update-notice-text">
        {state === "failed" ? t.update.installFailed : t.update.available(update.version)}
      </span>
      {installable && state !== "failed" && (
        <button type="button" className="update-notice-install" disabled={state === "installing"} onClick={install}>
          {state === "installing" ? t.update.installing : t.update.installNow}
        </button>
      )}
      <button
        type="button"
        className="update-notice-link"
        onClick={() =>
          void bestEffort("Não foi possível abrir as novidades:", getHost().opener.openUrl(update.novidadesUrl))
        }
      >
        {t.update.seeWhatsNew}
      </button>
      <button
        type="button"
        className="update-notice-dismiss"
        aria-label={t.update.dismiss}
        title={t.update.dismiss}
        onClick={onDismiss}
      >
        <X size={13} />
      </button>
    </div>
  );
}
