import { describe, expect, it } from "vitest";
import { byId, idPositions } from "./lookup";

const rec = (id: string, name = id) => ({ id, name });

describe("look-ups by id over successive lists", () => {
  const base = [rec("a"), rec("b"), rec("c")];
  const cases: [string, { id: string; name: string }[]][] = [
    ["one record replaced in place", [rec("a"), rec("b", "B2"), rec("c")]],
    ["records reordered", [rec("c"), rec("a"), rec("b", "B3")]],
    ["one added", [rec("a"), rec("b"), rec("c"), rec("d")]],
    ["one removed", [rec("a"), rec("c", "C4")]],
    ["an id repeated: the first wins", [rec("a"), rec("b", "first"), rec("b", "second")]],
  ];
  it.each(cases)("%s", (_, next) => {
    byId(base, "a");
    for (const id of ["a", "b", "c", "d", "zz"]) expect(byId(next, id)).toBe(next.find((r) => r.id === id));
    // The list before still answers with its own records.
    expect(byId(base, "b")).toBe(base[1]);
  });

  it("a list with the same ids in the same places shares the positions; another kind of list does not disturb that", () => {
    const entities = [rec("e1"), rec("e2")];
    const categories = [rec("k1"), rec("k2")];
    idPositions(entities);
    idPositions(categories);
    const renamed = [entities[0], rec("e2", "new")];
    expect(idPositions(renamed)).toBe(idPositions(entities));
    expect(byId(renamed, "e2")?.name).toBe("new");
    expect(byId(undefined, "e1")).toBeUndefined();
    expect(byId(entities, null)).toBeUndefined();
  });
});
