// One usage report 3 seconds after the consent becomes true; a change before
// then cancels it.

import { useEffect } from "react";
import { worldWordCount } from "../../store/doc";
import { kestrelStore } from "../../store/kestrelStore";
import { appVersion } from "../../store/version";
import { bestEffort } from "../../ui/bestEffort";
import { sendUsageSnapshot, usageReportDelay } from "../usage";

export function useUsageReport(consent: unknown): void {
  useEffect(() => {
    if (consent !== true) return;
    const timer = setTimeout(() => {
      const open = kestrelStore.getState().kestrel;
      void bestEffort(
        "Não foi possível enviar o relatório de uso:",
        sendUsageSnapshot(open ? worldWordCount(open) : 0, appVersion),
      );
    }, usageReportDelay);
    return () => clearTimeout(timer);
  }, [consent]);
}
