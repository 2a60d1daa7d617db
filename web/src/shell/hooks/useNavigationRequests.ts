// Navigation requests of other pages (show an entry, a chapter, the publish
// workspace), carried out at once and cleared.

import { useEffect, useRef } from "react";
import { navigationStore, type NavigationRequest } from "../../store/navigationStore";

/** Calls `carryOut` with each request as it is made, then clears it. */
export function useNavigationRequests(carryOut: (request: NavigationRequest) => void): void {
  const latest = useRef(carryOut);
  latest.current = carryOut;
  useEffect(
    () =>
      navigationStore.subscribe((state) => {
        const request = state.requested;
        if (!request) return;
        latest.current(request);
        state.clearRequest();
      }),
    [],
  );
}
