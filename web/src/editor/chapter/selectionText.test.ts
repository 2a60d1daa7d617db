import { describe, expect, it } from "vitest";
import { getSchema } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import { Node as PmNode } from "@tiptap/pm/model";
import { doc, mention, node, para, text } from "../../testing/page";
import type { DocNode } from "../../store";
import { EntityMention } from "../mention/EntityMention";
import { selectionName, selectionPassage } from "./selectionText";

const schema = getSchema([StarterKit, EntityMention]);
const names: Record<string, string> = { ivo: "Rei Ivo", ana: "Ana" };
const resolve = (id: string) => names[id] ?? "(entidade removida)";

/** The positions just before the first character of `start` and just after the last of `end`. */
function range(d: PmNode, start: string, end: string): [number, number] {
  let from = -1;
  let to = -1;
  d.descendants((n, pos) => {
    if (!n.isText) return true;
    const i = n.text!.indexOf(start);
    if (from < 0 && i >= 0) from = pos + i;
    const j = n.text!.lastIndexOf(end);
    if (j >= 0) to = pos + j + end.length;
    return false;
  });
  if (from < 0 || to < 0) throw new Error("marker not found");
  return [from, to];
}

const br: DocNode = { type: "hardBreak" };

describe("selection text", () => {
  it.each([
    [
      "two paragraphs: one space between",
      doc(para(text("Ana")), para(text("Lima vive"))),
      "Ana",
      "Lima",
      "Ana Lima",
      "Ana Lima",
    ],
    [
      "a mention gives nothing to the name, its entity's name to the passage",
      doc(para(text("o "), mention("ivo"), text(" chegou"))),
      "o",
      "chegou",
      "o  chegou",
      "o Rei Ivo chegou",
    ],
    [
      "a label is never used",
      doc(para(text("e "), mention("ana", "a moça"), text(" riu"))),
      "e",
      "riu",
      "e  riu",
      "e Ana riu",
    ],
    [
      "a removed entity",
      doc(para(text("viu "), mention("gone"), text(" ali"))),
      "viu",
      "ali",
      "viu  ali",
      "viu (entidade removida) ali",
    ],
    [
      "an empty paragraph between still gives its space",
      doc(para(text("um")), para(), para(text("dois"))),
      "um",
      "dois",
      "um  dois",
      "um  dois",
    ],
    ["a hard break gives nothing", doc(para(text("um"), br, text("dois"))), "um", "dois", "umdois", "umdois"],
    [
      "headings, quotes and list items are text blocks",
      doc(
        { type: "heading", attrs: { level: 2 }, content: [text("Título")] },
        node("blockquote", para(text("citado"))),
        node("bulletList", node("listItem", para(text("item")))),
      ),
      "Título",
      "item",
      "Título citado item",
      "Título citado item",
    ],
    [
      "marks split nothing",
      doc(para(text("ne"), text("gr", ["bold"]), text("ito"))),
      "ne",
      "ito",
      "negrito",
      "negrito",
    ],
    ["white space is trimmed", doc(para(text("  "), text("x", ["italic"]), text("  "))), "  ", "  ", "x", "x"],
    ["white space alone is empty", doc(para(text("a   b"))), "   ", "   ", "", ""],
  ])("%s", (_, json, start, end, name, passage) => {
    const d = PmNode.fromJSON(schema, json);
    const [from, to] = start === "   " ? [2, 5] : range(d, start, end);
    expect(selectionName(d, from, to)).toBe(name);
    expect(selectionPassage(d, from, to, resolve)).toBe(passage);
  });

  it("a selected mention alone names nothing and shares its entity", () => {
    const d = PmNode.fromJSON(schema, doc(para(text("a "), mention("ivo"), text(" b"))));
    expect(selectionName(d, 3, 4)).toBe("");
    expect(selectionPassage(d, 3, 4, resolve)).toBe("Rei Ivo");
  });
});
