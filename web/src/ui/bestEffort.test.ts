import { afterEach, describe, expect, it, vi } from "vitest";
import { bestEffort } from "./bestEffort";

afterEach(() => vi.restoreAllMocks());

describe("bestEffort", () => {
  it("settles after the work, writing a failure to the console as a warning after its description", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(bestEffort("The usage could not be counted:", Promise.resolve(1))).resolves.toBeUndefined();
    expect(warn).not.toHaveBeenCalled();
    await expect(bestEffort("The preference could not be stored:", Promise.reject("store down"))).resolves.toBeUndefined();
    expect(warn).toHaveBeenCalledWith("The preference could not be stored:", "store down");
  });
});
