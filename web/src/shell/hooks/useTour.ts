// The first-run tour belongs to the open world: it shows once a world is open
// while the tour has not been seen; closing the world ends it, and the next
// opening asks again.

import { useEffect, useState } from "react";
import { bestEffort } from "../../ui/bestEffort";
import { getOnboardingSeen, setOnboardingSeen } from "../Onboarding";

export interface TourState {
  shown: boolean;
  /** The user finished or skipped the tour: it is not shown again. */
  finish(): void;
}

export function useTour(worldOpen: boolean): TourState {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!worldOpen) {
      setShown(false);
      return;
    }
    let live = true;
    void bestEffort(
      "Não foi possível ler se o tour já foi visto:",
      getOnboardingSeen().then((seen) => live && !seen && setShown(true)),
    );
    return () => {
      live = false;
    };
  }, [worldOpen]);
  return {
    shown,
    finish: () => {
      setShown(false);
      void bestEffort("Não foi possível guardar que o tour foi visto:", setOnboardingSeen(true));
    },
  };
}
