import { afterEach, describe, expect, it, vi } from "vitest";
import { isDocumentAccessLostError, pickDocumentWithBridge } from "./androidDocuments";

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("Android's document bridge", () => {
  it.each([
    ["java.lang.SecurityException: ... requires ACTION_OPEN_DOCUMENT", true],
    ["Permission Denial: opening provider com.android.x", true],
    ["Permission Denial: reading", false],
    ["No such file", false],
  ])("%j is lost document access: %s", (text, expected) => {
    expect(isDocumentAccessLostError(text)).toBe(expected);
  });

  function fakeBridge(openDocument: () => void) {
    vi.stubGlobal("KestrelonDocuments", { openDocument });
    return globalThis as unknown as { __kestrelonDocumentPicked?: (r: string | null) => void };
  }

  it("settles an unanswered pick with null when a second one starts", async () => {
    const g = fakeBridge(() => {});
    const first = pickDocumentWithBridge();
    const second = pickDocumentWithBridge();
    await expect(first).resolves.toBeNull();
    g.__kestrelonDocumentPicked!("content://docs/b");
    await expect(second).resolves.toBe("content://docs/b");
    expect(g.__kestrelonDocumentPicked).toBeUndefined();
  });

  it("answers null when the picker cannot open", async () => {
    const g = fakeBridge(() => {
      throw new Error("no activity");
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(pickDocumentWithBridge()).resolves.toBeNull();
    expect(g.__kestrelonDocumentPicked).toBeUndefined();
    expect(console.error).toHaveBeenCalledWith("Seletor nativo falhou ao abrir:", expect.any(Error));
  });
});
