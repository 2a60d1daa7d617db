import { afterEach, describe, expect, it, vi } from "vitest";
import { bestEffort } from "./bestEffort";

afterEach(() => vi.restoreAllMocks());

describe("bestEffort", () => {
  it("settles after the work, writing a failure to the console as a warning after its description", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(bestEffort("Não foi possível contar o uso:", Promise.resolve(1))).resolves.toBeUndefined();
    expect(warn).not.toHaveBeenCalled();
    await expect(
      bestEffort("Não foi possível guardar a preferência:", Promise.reject("store down")),
    ).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith("Não foi possível guardar a preferência:", "store down");
  });
});
