import { describe, expect, it } from "vitest";
import { sanitizeFileName } from "./fileName";

describe("sanitizeFileName", () => {
  it.each([
    ["  a|b  ", undefined, "a_b"],
    ['\\/:*?"<>|', undefined, "_________"],
    ["Saga: a/b", undefined, "Saga_ a_b"],
    [" \t\n", undefined, "kestrel"],
    ["", "kestrelon", "kestrelon"],
    [" ? ", "kestrelon", "_"],
  ])("%j (fallback %j) gives %j", (name, fallback, expected) => {
    expect(sanitizeFileName(name, fallback)).toBe(expected);
  });
});
