// A page of a module of its own, shown without React's Suspense.

import { useEffect, useSyncExternalStore, type ComponentType } from "react";

/**
 * A page of its own module, loaded the first time it is shown or ahead by
 * `preload`: nothing is drawn in its place until the module is there, and
 * then the page is made in an ordinary render (a module that cannot be loaded
 * fails the render, for the error boundary). Behind `lazy` the page showed
 * only in Suspense's retry render, which React holds back until 300 ms after
 * the empty frame that replaced the page before, however quickly the module
 * came; a module loaded ahead makes the page in the same render as the shell
 * around it.
 */
export function modulePage<P extends object>(load: () => Promise<{ default: ComponentType<P> }>) {
  let state: { page: ComponentType<P> } | { error: unknown } | null = null;
  let loading: Promise<unknown> | null = null;
  const listeners = new Set<() => void>();
  const start = () =>
    (loading ??= load()
      .then(
        (m) => (state = { page: m.default }),
        (error: unknown) => (state = { error }),
      )
      .finally(() => listeners.forEach((l) => l())));
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  };
  const current = () => state;
  function Page(props: P) {
    const now = useSyncExternalStore(subscribe, current);
    useEffect(() => void start(), []);
    if (now === null) return null;
    if ("error" in now) throw now.error;
    return <now.page {...props} />;
  }
  return { Page, preload: () => void start() };
}
