import { hasHost } from "./host";
import { beginLaunch } from "./shell/launch";

if (hasHost()) {
  // The start-up's calls go out first, from this small module; the host
  // answers them while the interface's modules load, and its root takes
  // them over.
  const launch = beginLaunch();
  void import("./shell/root").then((root) => root.renderShell(launch));
} else {
  void import("./shell/root").then((root) => root.renderHostMissing());
}
