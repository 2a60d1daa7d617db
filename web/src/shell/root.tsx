// The interface: the React root on the page's element `root`, with the shell
// inside its error boundary, or, outside the native window, the page that
// says the host is missing.

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { HostMissingError } from "../host";
import { LiveRegion } from "../ui/announcer";
import { revealKeyboardFocus } from "../ui/pageFocus";
import { App } from "./App";
import { ErrorBoundary } from "./ErrorBoundary";
import { HostMissingPage } from "./HostMissingPage";
import type { Launch } from "./launch";

const rootElement = () => document.getElementById("root")!;

export function renderShell(launch: Launch): void {
  revealKeyboardFocus();
  createRoot(rootElement()).render(
    <StrictMode>
      <ErrorBoundary>
        <App launch={launch} />
      </ErrorBoundary>
      <LiveRegion />
    </StrictMode>,
  );
}

/** Opened outside the native window: nothing could be opened or saved, so the interface does not start. */
export function renderHostMissing(): void {
  const error = new HostMissingError();
  console.error(error);
  createRoot(rootElement()).render(<HostMissingPage error={error} />);
}
