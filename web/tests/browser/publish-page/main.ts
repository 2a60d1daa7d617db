// A page that carries the book builders with the page's own fonts and a
// fake host, whose packaging commands the test answers through the real
// native commands.

import "../../../src/styles/fonts.css";
import * as publish from "../../../src/publish";
import * as imageImport from "../../../src/publish/workspace/imageImport";
import { i18nStore } from "../../../src/i18n";
import { kestrelStore } from "../../../src/store";
import { setHost } from "../../../src/host";
import { createFakeHost, type FakeHost } from "../../../src/host/fake";

declare global {
  interface Window {
    kestrelon: {
      publish: typeof publish;
      imageImport: typeof imageImport;
      kestrelStore: typeof kestrelStore;
      i18nStore: typeof i18nStore;
      host: FakeHost;
    };
    /** Set by the test: runs a host command through the command-line driver. */
    runHostCommand?: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  }
}

const host = createFakeHost();
setHost(host);
for (const command of ["export_epub", "build_pdf", "build_zip"]) {
  host.commands.set(command, (args) => {
    if (!window.runHostCommand) throw new Error("no driver");
    // Byte arrays cross to the driver as numbers, as on the script-message road.
    return window.runHostCommand(
      command,
      JSON.parse(JSON.stringify(args, (_k, v) => (ArrayBuffer.isView(v) ? Array.from(v as Uint8Array) : v))),
    );
  });
}
window.kestrelon = { publish, imageImport, kestrelStore, i18nStore, host };
document.title = "ready";
