// The usage consent: read once when the root mounts (or the read the page's
// start began taken over); until the user decides, only the consent screen
// shows.

import { useEffect, useRef, useState } from "react";
import { getUsageConsent, storeUsageConsent } from "../usage";

/** The consent before it has been read. */
export const consentNotRead = Symbol("consent not read");

export interface UsageConsent {
  /** Not read yet, undecided (null), or the stored value as it is. */
  consent: unknown;
  /** The first decision, on the consent screen. */
  decide(value: boolean): void;
  /** A change on the settings page; switching off is a withdrawal, whose failed store the user is told of. */
  change(value: boolean): void;
}

export function useUsageConsent(begun?: Promise<unknown>): UsageConsent {
  const [consent, setConsent] = useState<unknown>(consentNotRead);
  // The read begun when the root mounted: a later one is not taken over.
  const begunAtMount = useRef(begun);
  useEffect(() => {
    let live = true;
    (begunAtMount.current ?? getUsageConsent()).then(
      (value) => live && setConsent(value),
      () => live && setConsent(null),
    );
    return () => {
      live = false;
    };
    // Read once per mount.
  }, []);
  return {
    consent,
    decide: (value) => {
      setConsent(value);
      void storeUsageConsent(value, { withdrawal: false });
    },
    change: (value) => {
      setConsent(value);
      void storeUsageConsent(value, { withdrawal: !value });
    },
  };
}
