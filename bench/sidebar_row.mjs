// The sidebar's long lists put into the page only the rows near its view: a
// benchmark that clicks a row far down a list first scrolls the sidebar until
// that row is in the page, as an author would.

/**
 * A script for the page that scrolls the sidebar until the row at `place`
 * (from 1) of the list `list` (an expression for the `ul`) is drawn, and
 * leaves it in the middle of the view; it resolves to true.
 */
export function revealRow(list, place) {
  return `(async () => {
    const list = ${list};
    const nav = list.closest(".sidebar-nav");
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const placeOf = (li, i) => Number(li.getAttribute("aria-posinset") ?? i + 1);
    const find = () => [...list.children].find((li, i) => placeOf(li, i) === ${place});
    for (let tries = 0; tries < 1000; tries++) {
      const row = find();
      if (row) {
        row.scrollIntoView({ block: "center" });
        await frame();
        if (find()) return true;
        continue;
      }
      const rows = [...list.children];
      const first = rows[0], last = rows.at(-1);
      const height = (last.getBoundingClientRect().bottom - first.getBoundingClientRect().top) / rows.length;
      const from = ${place} < placeOf(first, 0) ? first : last;
      const by = (${place} - placeOf(from, rows.indexOf(from))) * height;
      nav.scrollTop += from.getBoundingClientRect().top - nav.getBoundingClientRect().top + by;
      await frame();
    }
    throw new Error("no row at ${place}");
  })()`;
}

/** The list of chapters. */
export const chapterList = `document.querySelector(".sidebar-section .sidebar-list")`;

/** The list of the entries of the `index`-th category. */
export const entryList = (index) =>
  `document.querySelectorAll(".category-group")[${index}].querySelector(".sidebar-list")`;

/** The list and the place in it of `entity`, an entry of `world`. */
export function entryPlace(world, entity) {
  const category = world.categories.findIndex((c) => c.id === entity.categoryId);
  const place = world.entities.filter((e) => e.categoryId === entity.categoryId).indexOf(entity) + 1;
  return [entryList(category), place];
}
