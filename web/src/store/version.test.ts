import { beforeEach, describe, expect, it } from "vitest";
import { appPackage, compareVersions, isNewerVersion, parseVersion } from "./version";
import { freshPage } from "../testing/page";

beforeEach(() => void freshPage());

describe("versions", () => {
  it("are those of the page's package", () => {
    expect(appPackage.version).toBe("1.9.0");
  });

  it.each([
    ["1.10.0", "1.9.0", 1],
    ["1.9", "1.9.0", 0],
    ["1.9.0-beta", "1.9.0", 0],
    ["1.9.0+build.7", "1.9.0", 0],
    ["r2.0", "1.0", -1],
    ["2", "1.9.9", 1],
    ["1.9.0", "1.10.0", -1],
    [" 1.9.3 ", "1.9.1", 2],
  ])("compareVersions(%s, %s) is %i", (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });

  it.each([
    ["1..2", [1, 0, 2]],
    ["1.9a", [1, 9]],
    ["1. 7", [1, 7]],
    ["", [0]],
  ])("parseVersion(%j)", (text, expected) => {
    expect(parseVersion(text)).toEqual(expected);
  });

  it.each([
    [undefined, false],
    ["", false],
    ["1.9.1", true],
    ["1.9.0", false],
  ])("isNewerVersion(%j, 1.9.0) is %s", (candidate, expected) => {
    expect(isNewerVersion(candidate, "1.9.0")).toBe(expected);
  });
});
