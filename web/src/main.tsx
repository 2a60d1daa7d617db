import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { hasHost, HostMissingError } from "./host";
import { App } from "./shell/App";
import { ErrorBoundary } from "./shell/ErrorBoundary";
import { HostMissingPage } from "./shell/HostMissingPage";
import { beginLaunch } from "./shell/launch";

const root = createRoot(document.getElementById("root")!);

if (hasHost()) {
  // The start-up's calls go out before React renders; the root takes them over.
  const launch = beginLaunch();
  root.render(
    <StrictMode>
      <ErrorBoundary>
        <App launch={launch} />
      </ErrorBoundary>
    </StrictMode>,
  );
} else {
  // Opened outside the native window: nothing could be opened or saved, so
  // the interface does not start.
  const error = new HostMissingError();
  console.error(error);
  root.render(<HostMissingPage error={error} />);
}
