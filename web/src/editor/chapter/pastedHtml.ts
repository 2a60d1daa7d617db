// Pasted HTML as the editor takes it. The editor has no tables, and the kit
// read a pasted table's cells, rows and all, as one run of text
// ("NomeIdadeAna30"): each row becomes a paragraph of its own, its cells
// apart by a space. A cell holding paragraphs keeps them as paragraphs.

/** The HTML with each table made a block of lines, one a row, its cells set apart. */
export function tablesAsRows(html: string): string {
  if (!/<table[\s>]/i.test(html)) return html;
  const page = new DOMParser().parseFromString(html, "text/html");
  // Outer tables first: a table in a cell moves with the cell's content and is taken after.
  for (const table of page.body.querySelectorAll("table")) {
    const block = page.createElement("div");
    const lines: Node[][] = [];
    if (table.caption) lines.push([...table.caption.childNodes]);
    for (const row of table.rows) {
      const line: Node[] = [];
      for (const cell of row.cells) {
        if (line.length > 0) line.push(page.createTextNode(" "));
        const text = page.createElement("span");
        text.append(...cell.childNodes);
        line.push(text);
      }
      lines.push(line);
    }
    for (const line of lines) {
      const div = page.createElement("div");
      div.append(...line);
      block.append(div);
    }
    table.replaceWith(block);
  }
  return page.body.innerHTML;
}
