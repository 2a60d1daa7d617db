// A listener of the host (an event, the window's close request) that lives
// while the component is mounted. Only the native window has these; the page
// registers nothing elsewhere.

import { useEffect } from "react";
import { getHost, type Unlisten } from "../../host";
import { bestEffort } from "../../ui/bestEffort";

/** Registers with `register` on mount and removes the listener on unmount; a failure either way is only logged. */
export function useHostListener(register: () => Promise<Unlisten>): void {
  useEffect(() => {
    if (!getHost().inside) return;
    let unlisten: Unlisten | undefined;
    let live = true;
    void bestEffort(
      "Não foi possível escutar o programa nativo:",
      register().then((stop) => {
        if (live) unlisten = stop;
        else stop();
      }),
    );
    return () => {
      live = false;
      try {
        unlisten?.();
      } catch (error) {
        console.warn("Não foi possível deixar de escutar o programa nativo:", error);
      }
    };
  }, [register]);
}
