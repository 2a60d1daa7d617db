import { describe, expect, it } from "vitest";
import { messageTables } from "../i18n";

describe("editor messages", () => {
  const { pt, en } = messageTables;
  it.each([
    [pt.editor.wordCount(12345), "12.345 palavras"],
    [pt.editor.wordCount(1), "1 palavra"],
    [en.editor.wordCount(1234567), "1,234,567 words"],
    [en.editor.wordCount(1), "1 word"],
    [en.editor.wordCount(0), "0 words"],
    [pt.editor.mentionSearch("iv", 2), 'vincular "iv" · 2 resultado(s)'],
    [en.editor.mentionSearch(" a ", 8), 'link " a " · 8 result(s)'],
    [pt.editor.mentionSearchAs("o rei", "Iv", 1), 'exibir "o rei" · vincular a "Iv" · 1 resultado(s)'],
    [en.editor.mentionSearchAs("o rei", "Iv", 0), 'show "o rei" · link to "Iv" · 0 result(s)'],
    [pt.editor.mentionCreate(""), '+ criar entidade ""'],
    [en.editor.mentionCreate("Bia"), '+ create entry "Bia"'],
  ])("%s", (text, expected) => {
    expect(text).toBe(expected);
  });
});
