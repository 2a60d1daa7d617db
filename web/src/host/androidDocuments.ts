// The paths that exist for the Android build of the page: document
// addresses ("content://…") and the host's document-picker bridge, the
// global object `KestrelonDocuments`, which answers through the page-global
// callback `__kestrelonDocumentPicked`.

import { HostError } from "./hostError";

export function isAndroid(): boolean {
  return typeof navigator !== "undefined" && (navigator.userAgent ?? "").toLowerCase().includes("android");
}

/** A document address; such paths go to the file-system plugin unchanged. */
export function isContentUri(path: string): boolean {
  return path.startsWith("content://");
}

interface DocumentBridge {
  openDocument(): void;
}

type PickedCallback = (result?: string | null) => void;

interface BridgeGlobals {
  KestrelonDocuments?: DocumentBridge;
  __kestrelonDocumentPicked?: PickedCallback;
}

const bridgeGlobals = () => globalThis as unknown as BridgeGlobals;

export function hasDocumentBridge(): boolean {
  return typeof bridgeGlobals().KestrelonDocuments?.openDocument === "function";
}

/**
 * Opens Android's document picker; the host answers through
 * `__kestrelonDocumentPicked` with the document's address or null. A pick
 * started while an earlier one is unanswered settles the earlier with null.
 */
export function pickDocumentWithBridge(): Promise<string | null> {
  const g = bridgeGlobals();
  g.__kestrelonDocumentPicked?.(null);
  return new Promise((resolve) => {
    const picked: PickedCallback = (result) => {
      if (g.__kestrelonDocumentPicked === picked) delete g.__kestrelonDocumentPicked;
      resolve(typeof result === "string" ? result : null);
    };
    g.__kestrelonDocumentPicked = picked;
    try {
      g.KestrelonDocuments!.openDocument();
    } catch (error) {
      if (g.__kestrelonDocumentPicked === picked) delete g.__kestrelonDocumentPicked;
      console.error("Seletor nativo falhou ao abrir:", error);
      resolve(null);
    }
  });
}

/** A refusal of the host that says Android withdrew the access to a picked document. */
export function isDocumentAccessLostError(error: unknown): boolean {
  if (!(error instanceof HostError)) return false;
  const { text } = error;
  return (
    text.includes("ACTION_OPEN_DOCUMENT") || (text.includes("Permission Denial") && text.includes("opening provider"))
  );
}
