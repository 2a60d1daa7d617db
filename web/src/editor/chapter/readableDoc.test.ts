import { describe, expect, it } from "vitest";
import { getSchema } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import { doc, mention, node, para, text } from "../../testing/page";
import type { DocNode } from "../../store";
import { EntityMention } from "../mention/EntityMention";
import { readableDoc } from "./readableDoc";

const schema = getSchema([StarterKit, EntityMention]);
const bold = [{ type: "bold" }];
const heading = (...content: DocNode[]): DocNode => ({ type: "heading", attrs: { level: 2 }, content });
const item = (...content: DocNode[]): DocNode => node("listItem", ...content);

describe("readable document", () => {
  it("is the document itself when the editor reads it", () => {
    const story = doc(
      heading(text("Um")),
      para(text("o "), mention("e1", "rei"), text(" viu", ["bold"])),
      node("bulletList", item(para(text("x")))),
    );
    expect(readableDoc(schema, story)).toBe(story);
  });

  it.each<[string, DocNode, DocNode]>([
    [
      "an unknown block leaves its neighbours",
      doc(para(text("Antes.")), { type: "image", attrs: { src: "x.png" } }, para(text("Depois."))),
      doc(para(text("Antes.")), para(text("Depois."))),
    ],
    [
      "an unknown block gives its blocks",
      doc(node("table", node("tableRow", node("tableCell", para(text("Nome"))), node("tableCell", para(text("Ana")))))),
      doc(para(text("Nome")), para(text("Ana"))),
    ],
    [
      "an unknown block of inline content gives a paragraph",
      doc(node("callout", text("Cuidado "), mention("e1"))),
      doc(para(text("Cuidado "), mention("e1"))),
    ],
    [
      "an unknown inline node gives its text",
      doc(para(text("o "), node("span", text("rei")), text("."))),
      doc(para(text("o "), text("rei"), text("."))),
    ],
    [
      "an unknown mark leaves its text",
      doc(para({ type: "text", marks: [{ type: "highlight" }, ...bold], text: "Realce" })),
      doc(para(text("Realce", ["bold"]))),
    ],
    [
      "an empty text goes",
      doc(para(text("Frase."), text(""), mention("e1"))),
      doc(para(text("Frase."), mention("e1"))),
    ],
    ["a heading keeps its level", doc(heading(text("Título"), text("")), para()), doc(heading(text("Título")), para())],
    [
      "a list item of text alone gets its paragraph",
      doc(node("bulletList", item(text("um")), item(para(text("dois")), text("")))),
      doc(node("bulletList", item(para(text("um"))), item(para(text("dois"))))),
    ],
    [
      "a list of paragraphs gives the paragraphs",
      doc(node("bulletList", para(text("um")), para(text("")))),
      doc(para(text("um")), para()),
    ],
    ["nothing readable gives an empty paragraph", doc({ type: "image" }), doc(para())],
  ])("%s", (_, given, expected) => {
    const got = readableDoc(schema, given);
    expect(got).toEqual(schema.nodeFromJSON(expected).toJSON());
    expect(() => schema.nodeFromJSON(got).check()).not.toThrow();
  });
});
