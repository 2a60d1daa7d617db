// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18nStore } from "../../../i18n";
import { kestrelStore } from "../../../store/kestrelStore";
import { createPreferencesHandle, type PreferencesHandle } from "../../../store/preferences";
import { freshPage, openWorld, dismissOpenConfirm } from "../../../testing/page";
import { buildWorld } from "../../../testing/world";
import { ConfirmDialogHost } from "../../../ui/ConfirmDialogHost";
import { currentConfirmRequest } from "../../../ui/dialogs";
import type { FakeHost } from "../../../host/fake";
import { HostError } from "../../../host";
import { deferred, settle } from "../../../testing/page";
import { putPreferences } from "../../../testing/shell";
import { categoryColors } from "../categoryColors";
import { useCollapsedSections } from "../collapsedSections";
import { Sidebar, type SidebarProps } from "./Sidebar";

// Each row of the lists draws its button when it is drawn: counting those
// draws counts the rows drawn.
const drawn = vi.hoisted(() => ({ rows: 0 }));
vi.mock("../../../ui/interaction", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../../ui/interaction")>();
  return {
    ...real,
    ItemButton: (props: Parameters<typeof real.ItemButton>[0]) => {
      drawn.rows++;
      return real.ItemButton(props);
    },
  };
});

let host: FakeHost;
let narrow = false;
const s = () => kestrelStore.getState();

beforeEach(() => {
  host = freshPage();
  narrow = false;
  window.matchMedia = ((query: string) => ({
    matches: narrow,
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  })) as unknown as typeof window.matchMedia;
});
afterEach(() => {
  dismissOpenConfirm();
  cleanup();
  vi.restoreAllMocks();
});

/** A colour as the DOM writes it back. */
function cssColor(color: string): string {
  const probe = document.createElement("span");
  probe.style.background = color;
  return probe.style.background;
}

function mount(props: Partial<SidebarProps> = {}) {
  const calls: string[] = [];
  const record = (name: string) => (id?: string) => void calls.push(id === undefined ? name : `${name}:${id}`);
  const all: SidebarProps = {
    selectedChapterId: null,
    selectedEntityId: null,
    selectedTagId: null,
    overviewOpen: true,
    searchOpen: false,
    mapOpen: false,
    statsOpen: false,
    settingsOpen: false,
    onOpenOverview: record("overview"),
    onOpenSearch: record("search"),
    onOpenMap: record("map"),
    onOpenStats: record("stats"),
    onOpenSettings: record("settings"),
    onSelectChapter: record("chapter"),
    onSelectEntity: record("entity"),
    onSelectTag: record("tag"),
    onAddChapter: record("addChapter"),
    onAddEntity: record("addEntity"),
    ...props,
  };
  const view = render(
    <>
      <ConfirmDialogHost />
      <Sidebar {...all} />
    </>,
  );
  return {
    calls,
    view,
    rerender: (more: Partial<SidebarProps>) =>
      view.rerender(
        <>
          <ConfirmDialogHost />
          <Sidebar {...all} {...more} />
        </>,
      ),
  };
}

/** A saved world: chapters, two categories' entries, a tag; not dirty. */
function savedWorld() {
  const world = buildWorld({
    chapters: [
      // A chapter added after a deletion shares an order with an older one and follows it.
      { title: "Um", order: 2 },
      { title: "Dois", order: 1, tags: ["magia"] },
      { title: "", order: 2, tags: ["magia"] },
    ],
    entities: [{ name: "Ana", tags: ["magia"] }, "Bento", { name: "Órfã", category: -1 }],
    tags: ["magia", "vazia"],
  });
  s().setKestrel(world, "/books/saga.kestrel");
  const [people, places] = world.categories;
  const [a, b, c] = world.chapters;
  const [tag, unused] = world.tags;
  return { people, places, a, b, c, ana: world.entities[0], tag, unused };
}

const rowTitles = (container: HTMLElement) =>
  [...container.querySelectorAll(".chapter-row")].map((li) => li.textContent);

describe("what the sidebar lists", () => {
  it("renders nothing without a world", () => {
    const { view } = mount();
    expect(view.container.querySelector(".sidebar")).toBeNull();
  });

  it("chapters by order (stable), entries per category, tags with their use counts", () => {
    const { people, places } = savedWorld();
    const { view } = mount();
    expect(rowTitles(view.container)).toEqual(["Dois", "Um", "(sem título)"]);
    const groups = [...view.container.querySelectorAll(".category-group")];
    expect(groups.map((g) => g.querySelector(".category-label")?.textContent)).toEqual(
      openWorld().categories.map((c) => c.name),
    );
    expect([...groups[0].querySelectorAll("li")].map((li) => li.textContent)).toEqual(["Ana", "Bento"]);
    expect(groups[1].querySelector("li.sidebar-empty")?.textContent).toBe("Nenhuma entidade ainda");
    expect(view.container.textContent).not.toContain("Órfã");
    expect((groups[0].querySelector(".category-dot") as HTMLElement).style.background).toBe(cssColor(people.color));
    expect(screen.getByTitle(`Nova entidade em ${places.name}`)).toBeTruthy();
    expect([...view.container.querySelectorAll(".tag-chip")].map((li) => li.textContent)).toEqual([
      "magia 3",
      "vazia 0",
    ]);
  });

  it("an empty world shows the three notes", () => {
    s().newKestrel("Vazio");
    s().setKestrel({ ...openWorld(), categories: [] }, null);
    const { view } = mount();
    expect([...view.container.querySelectorAll(".sidebar-empty")].map((e) => e.textContent)).toEqual([
      "Nenhum capítulo ainda",
      "Nenhuma tag ainda",
    ]);
  });

  it("the publish rail takes the lists' place, not the links', and the rows come back as they were", () => {
    savedWorld();
    const { view, rerender } = mount();
    const lists = view.container.querySelector(".sidebar-lists") as HTMLElement;
    const rows = [...view.container.querySelectorAll(".chapter-row, .category-group li, .tag-chip")];
    rerender({ publishRail: <nav className="publish-rail">rail</nav> });
    expect(view.container.querySelector(".publish-rail")).toBeTruthy();
    expect(lists.hidden).toBe(true);
    expect(screen.getByText("Visão geral")).toBeTruthy();
    expect(view.container.querySelectorAll(".sidebar-footer button")).toHaveLength(3);
    rerender({ publishRail: undefined });
    expect(view.container.querySelector(".publish-rail")).toBeNull();
    expect(lists.hidden).toBe(false);
    // The same elements: leaving the publish view does not draw every row anew.
    expect([...view.container.querySelectorAll(".chapter-row, .category-group li, .tag-chip")]).toEqual(rows);
  });

  it("marks the selected rows and links, and reports what is chosen", () => {
    const { b, ana, tag } = savedWorld();
    const { view, calls } = mount({
      selectedChapterId: b.id,
      selectedEntityId: ana.id,
      selectedTagId: tag.id,
      overviewOpen: false,
      mapOpen: true,
      settingsOpen: true,
    });
    const active = [...view.container.querySelectorAll(".active")].map((e) => e.textContent?.trim());
    expect(active).toEqual(["Dois", "Ana", "magia 3", "Mapa de conexões", "Configurações"]);
    fireEvent.click(screen.getByText("Bento"));
    // Each row is a list item holding a real button, which the keyboard presses as any button.
    for (const name of ["Um", "vazia"]) {
      const button = screen.getByText(name).closest("button")!;
      expect(button.closest("li")?.getAttribute("role")).toBeNull();
      fireEvent.click(button);
    }
    fireEvent.click(screen.getByText("Estatísticas de escrita"));
    fireEvent.click(screen.getByTitle("Novo capítulo"));
    expect(calls).toEqual([
      `entity:${openWorld().entities[1].id}`,
      `chapter:${openWorld().chapters[0].id}`,
      `tag:${openWorld().tags[1].id}`,
      "stats",
      "addChapter",
    ]);
  });
});

describe("what a change draws again", () => {
  // More entries than a list draws whole, a tag on chapters and entries.
  const bigWorld = () => {
    const world = buildWorld({
      chapters: [{ title: "Um", tags: ["magia"] }, { title: "Dois" }, { title: "Três" }],
      entities: Array.from({ length: 250 }, (_, i) => (i === 3 ? { name: "E3", tags: ["magia"] } : `E${i}`)),
      tags: ["magia"],
    });
    s().setKestrel(world, "/books/saga.kestrel");
    return world;
  };
  const entryNames = (container: HTMLElement) =>
    [...container.querySelectorAll(".category-group li:not(.sidebar-empty)")].map((li) => li.textContent);

  const cases: [
    string,
    (w: ReturnType<typeof bigWorld>) => void,
    number,
    (c: HTMLElement, w: ReturnType<typeof bigWorld>) => void,
  ][] = [
    [
      "a keystroke in an entry's name: that entry's row only",
      (w) => s().updateEntity(w.entities[18].id, { name: "E18x" }),
      1,
      (c, w) =>
        expect(entryNames(c)).toEqual(
          w.entities.slice(0, entryNames(c).length).map((e, i) => (i === 18 ? "E18x" : e.name)),
        ),
    ],
    [
      "a keystroke in a chapter's text: no row",
      (w) =>
        s().updateChapter(w.chapters[1].id, {
          content: { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "novo" }] }] },
        }),
      0,
      (c) => expect(rowTitles(c)).toEqual(["Um", "Dois", "Três"]),
    ],
    [
      "a chapter renamed: that chapter's row only",
      (w) => s().updateChapter(w.chapters[2].id, { title: "Três!" }),
      1,
      (c) => expect(rowTitles(c)).toEqual(["Um", "Dois", "Três!"]),
    ],
    [
      "an entry tagged: the tag's chip only, with its new count",
      (w) => s().updateEntity(w.entities[0].id, { tags: [w.tags[0].id] }),
      1,
      (c) => expect([...c.querySelectorAll(".tag-chip")].map((li) => li.textContent)).toEqual(["magia 3"]),
    ],
  ];
  it.each(cases)("%s", async (_, change, rows, check) => {
    const world = bigWorld();
    const { view } = mount();
    await waitFor(() => expect(entryNames(view.container).length).toBeGreaterThan(20));
    drawn.rows = 0;
    act(() => change(world));
    expect(drawn.rows).toBe(rows);
    check(view.container, world);
  });
});

describe("long lists", () => {
  const entryRows = (container: HTMLElement) => [
    ...container.querySelectorAll<HTMLLIElement>(".category-group li:not(.sidebar-empty)"),
  ];
  const worldOf = (entries: number) => {
    const world = buildWorld({ entities: Array.from({ length: entries }, (_, i) => `E${i}`) });
    s().setKestrel(world, "/books/saga.kestrel");
    return world;
  };

  it("a list that fits is drawn whole, as it always was", () => {
    const world = worldOf(150);
    const { view } = mount();
    const rows = entryRows(view.container);
    expect(rows.map((li) => li.textContent)).toEqual(world.entities.map((e) => e.name));
    expect(rows.some((li) => li.hasAttribute("aria-setsize") || li.hasAttribute("style"))).toBe(false);
    expect(view.container.querySelector<HTMLElement>(".category-group ul")!.getAttribute("style")).toBeNull();
  });

  it("a longer one draws its first rows, each with its place in the whole list, the rest kept as space", () => {
    const world = worldOf(2000);
    const { view } = mount();
    const rows = entryRows(view.container);
    expect(rows.length).toBeGreaterThan(10);
    expect(rows.length).toBeLessThan(100);
    expect(rows.map((li) => li.textContent)).toEqual(world.entities.slice(0, rows.length).map((e) => e.name));
    expect(rows.map((li) => [li.getAttribute("aria-setsize"), li.getAttribute("aria-posinset")])).toEqual(
      rows.map((_, i) => ["2000", String(i + 1)]),
    );
    const list = view.container.querySelector<HTMLElement>(".category-group ul")!;
    expect(parseFloat(list.style.paddingTop)).toBe(0);
    expect(parseFloat(list.style.paddingBottom)).toBeGreaterThan(1000);
  });

  it("the focused row's neighbours join the page, so the keyboard walks on row by row", () => {
    const world = worldOf(2000);
    const { view, calls } = mount();
    const row = (place: number) =>
      view.container.querySelector<HTMLLIElement>(`.category-group li[aria-posinset="${place}"]`);
    const start = entryRows(view.container).length;
    expect(row(start + 1)).toBeNull();
    for (let place = start; place < start + 8; place++) {
      const button = row(place)!.querySelector("button")!;
      expect(button.textContent).toBe(world.entities[place - 1].name);
      act(() => button.focus());
      // The rows before and after the focused one are in the page, in the list's order.
      expect([row(place - 1), row(place + 1)].map((li) => li?.textContent)).toEqual(
        [place - 2, place].map((i) => world.entities[i].name),
      );
      const places = entryRows(view.container).map((li) => Number(li.getAttribute("aria-posinset")));
      expect(places).toEqual([...places].sort((a, b) => a - b));
    }
    const focused = document.activeElement as HTMLElement;
    expect(focused.textContent).toBe(world.entities[start + 6].name);
    fireEvent.click(focused);
    expect(calls).toEqual([`entity:${world.entities[start + 6].id}`]);
  });
});

describe("renaming and deleting chapters", () => {
  const startRename = (title: string) => {
    fireEvent.doubleClick(screen.getByText(title));
    const field = document.querySelector(".chapter-rename-input") as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    return field;
  };

  it("a blank rename stores the untitled text of the current language; Enter does nothing else", () => {
    const { a } = savedWorld();
    i18nStore.getState().setLocale("en");
    const { calls } = mount();
    const field = startRename("Um");
    expect(field.value).toBe("Um");
    calls.length = 0;
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(openWorld().chapters.find((c) => c.id === a.id)?.title).toBe("(untitled)");
    expect(document.querySelector(".chapter-rename-input")).toBeNull();
    expect(calls).toEqual([]);
  });

  it("a rename is trimmed and commits on blur; the unchanged title changes nothing; Escape drops it", () => {
    const { a, b } = savedWorld();
    mount();
    let field = startRename("Um");
    fireEvent.change(field, { target: { value: "Um" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(s().isDirty).toBe(false);

    field = startRename("Dois");
    fireEvent.change(field, { target: { value: "Dois e meio" } });
    fireEvent.keyDown(field, { key: "Escape" });
    expect(openWorld().chapters.find((c) => c.id === b.id)?.title).toBe("Dois");

    field = startRename("Um");
    fireEvent.change(field, { target: { value: "  Prólogo  " } });
    fireEvent.blur(field);
    expect(openWorld().chapters.find((c) => c.id === a.id)?.title).toBe("Prólogo");
    expect(s().isDirty).toBe(true);
  });

  it("a space typed in the rename field is not the row's action", () => {
    savedWorld();
    const { calls } = mount();
    const field = startRename("Um");
    calls.length = 0;
    fireEvent.keyDown(field, { key: " " });
    fireEvent.click(field);
    expect(calls).toEqual([]);
  });

  it("deletes the selected chapter after yes, asking with its stored title", async () => {
    const { a, c } = savedWorld();
    const { calls, rerender } = mount({ selectedChapterId: c.id });
    const button = screen.getByTitle("Excluir capítulo");
    fireEvent.keyDown(button, { key: "Enter" });
    fireEvent.click(button);
    expect(calls).toEqual([]);
    await act(settle);
    expect(currentConfirmRequest()).toMatchObject({
      title: "Excluir capítulo",
      body: 'Excluir o capítulo ""?',
      kind: "warning",
    });
    fireEvent.click(screen.getByText("Cancelar"));
    await act(settle);
    expect(openWorld().chapters).toHaveLength(3);

    rerender({ selectedChapterId: a.id });
    fireEvent.click(screen.getByTitle("Excluir capítulo"));
    await act(settle);
    expect(currentConfirmRequest()?.body).toBe('Excluir o capítulo "Um"?');
    fireEvent.click(screen.getByText("Confirmar"));
    await act(settle);
    expect(openWorld().chapters.map((ch) => ch.title)).toEqual(["Dois", ""]);
  });
});

describe("the category dialog", () => {
  it("creates a category with the chosen colour and cleaned field labels", () => {
    savedWorld();
    const { view } = mount();
    fireEvent.click(screen.getByTitle("Nova categoria"));
    const dialog = screen.getByRole("dialog", { name: "Nova categoria" });
    const name = within(dialog).getAllByRole("textbox")[0];
    expect(document.activeElement).toBe(name);
    fireEvent.change(name, { target: { value: "  Facção " } });
    fireEvent.click(within(dialog).getByLabelText("Selecionar cor azul-celeste"));
    fireEvent.click(within(dialog).getByText("+"));
    fireEvent.click(within(dialog).getByText("+"));
    const labels = dialog.querySelectorAll(".custom-field-label");
    fireEvent.change(labels[0], { target: { value: " Lema " } });
    fireEvent.click(within(dialog).getByText("Salvar"));
    expect(view.container.querySelector(".modal-overlay")).toBeNull();
    const added = openWorld().categories.at(-1)!;
    expect([added.name, added.color, added.fieldTemplate]).toEqual(["Facção", categoryColors[6], ["Lema"]]);
    fireEvent.click(screen.getByTitle("Nova categoria"));
    fireEvent.click(screen.getByLabelText("Fechar"));
    expect(view.container.querySelector(".modal-overlay")).toBeNull();
    expect(openWorld().categories).toHaveLength(4);
  });

  it("edits a category, keeping a colour outside the palette unless a swatch is chosen", () => {
    const { places } = savedWorld();
    s().updateCategory(places.id, { color: "#123456", fieldTemplate: ["Clima", "Povo"] });
    mount();
    fireEvent.click(screen.getByTitle(`Editar ${places.name}`));
    const dialog = screen.getByRole("dialog", { name: "Editar categoria" });
    expect(dialog.querySelector(".color-swatch.selected")).toBeNull();
    const labels = [...dialog.querySelectorAll(".custom-field-label")] as HTMLInputElement[];
    expect(labels.map((l) => l.value)).toEqual(["Clima", "Povo"]);
    fireEvent.click(within(labels[0].parentElement!).getByText("×"));
    fireEvent.change(within(dialog).getAllByRole("textbox")[0], { target: { value: "Reino" } });
    fireEvent.submit(dialog.querySelector("form")!);
    const edited = openWorld().categories.find((c) => c.id === places.id)!;
    expect([edited.name, edited.color, edited.fieldTemplate]).toEqual(["Reino", "#123456", ["Povo"]]);
  });

  it("deleting a category with entries asks with their count; no keeps the dialog, yes removes both", async () => {
    const { people } = savedWorld();
    s().addEntity(people.id, "Caio");
    const { view } = mount();
    fireEvent.click(screen.getByTitle(`Editar ${people.name}`));
    fireEvent.click(screen.getByText("Excluir categoria"));
    await act(settle);
    expect(currentConfirmRequest()).toMatchObject({
      title: "Excluir categoria",
      body: `Excluir "${people.name}" também excluirá 3 entidades dessa categoria. Continuar?`,
    });
    // Escape answers the question only; the category dialog stays.
    fireEvent.keyDown(window, { key: "Escape" });
    await act(settle);
    expect(currentConfirmRequest()).toBeNull();
    expect(screen.getByRole("dialog", { name: "Editar categoria" })).toBeTruthy();
    fireEvent.click(screen.getByText("Excluir categoria"));
    await act(settle);
    fireEvent.keyDown(window, { key: "Enter" });
    await act(settle);
    expect(openWorld().categories.some((c) => c.id === people.id)).toBe(false);
    expect(openWorld().entities.map((e) => e.name)).toEqual(["Órfã"]);
    expect(view.container.querySelector(".modal-overlay")).toBeNull();
  });

  it("a category without entries asks with the plain question", async () => {
    const { places } = savedWorld();
    mount();
    fireEvent.click(screen.getByTitle(`Editar ${places.name}`));
    fireEvent.click(screen.getByText("Excluir categoria"));
    await act(settle);
    expect(currentConfirmRequest()?.body).toBe(`Excluir a categoria "${places.name}"?`);
  });
});

describe("collapsed sections", () => {
  it("toggles hide lists, survive a new mount and are stored in the order collapsed", async () => {
    const { people } = savedWorld();
    const first = mount();
    await act(settle);
    fireEvent.click(screen.getByText("Capítulos"));
    fireEvent.click(first.view.container.querySelector(".category-label")!);
    expect(first.view.container.querySelector(".chapter-row")).toBeNull();
    expect(screen.getByText("Capítulos").closest("button")?.getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByText("Ana")).toBeNull();
    await act(settle);
    expect(await createPreferencesHandle().get("collapsedSections")).toEqual(["chapters", people.id]);

    cleanup();
    const second = mount();
    await act(settle);
    expect(second.view.container.querySelector(".chapter-row")).toBeNull();
    expect(screen.queryByText("Ana")).toBeNull();
    fireEvent.click(screen.getByText("Categorias"));
    expect(second.view.container.querySelector(".category-group")).toBeNull();
    fireEvent.click(screen.getByText("Categorias"));
    // The group under it kept its own state.
    expect(screen.queryByText("Ana")).toBeNull();
  });

  it("a toggle made before the stored list arrives is applied on top of it", async () => {
    putPreferences(host, { collapsedSections: ["a", "b"] });
    const real = createPreferencesHandle();
    const read = deferred<unknown>();
    const handle: PreferencesHandle = { ...real, get: (async () => read.promise) as PreferencesHandle["get"] };
    const { result } = renderHook(() => useCollapsedSections(handle));
    act(() => result.current.toggleSection("chapters"));
    act(() => result.current.toggleSection("b")); // shown open, so the user collapses it
    expect([...result.current.collapsed]).toEqual(["chapters", "b"]);
    await act(async () => {
      read.resolve(await real.get("collapsedSections"));
      await settle();
    });
    expect([...result.current.collapsed]).toEqual(["a", "b", "chapters"]);
    expect(await real.get("collapsedSections")).toEqual(["a", "b", "chapters"]);
    act(() => result.current.toggleSection("a"));
    await act(settle);
    expect(await real.get("collapsedSections")).toEqual(["b", "chapters"]);
  });

  it("a failed read is a warning and nothing is collapsed; toggles still write", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    putPreferences(host, { collapsedSections: ["tags"] });
    host.failures.set("store.get", "locked");
    const real = createPreferencesHandle();
    const { result } = renderHook(() => useCollapsedSections(real));
    await act(settle);
    expect(warn).toHaveBeenCalledWith(
      "Não foi possível carregar as seções recolhidas:",
      new HostError("plugin:store|get", "locked"),
    );
    expect([...result.current.collapsed]).toEqual([]);
    act(() => result.current.toggleSection("chapters"));
    await act(settle);
    expect(await real.get("collapsedSections")).toEqual(["chapters"]);
  });
});

describe("the narrow layout", () => {
  it("shows the rail; the drawer opens from it and closes on navigation, the scrim and Escape", () => {
    narrow = true;
    const { b } = savedWorld();
    const { view, calls } = mount({ searchOpen: true, overviewOpen: false });
    const aside = () => view.container.querySelector("aside")!;
    const rail = view.container.querySelector("nav.sidebar-rail")!;
    expect([...rail.querySelectorAll("button")].map((x) => [x.title, x.className])).toEqual([
      ["Abrir menu", "rail-button"],
      ["Visão geral", "rail-button"],
      ["Buscar no mundo…", "rail-button active"],
      ["Novo capítulo", "rail-button"],
    ]);
    expect(aside().className).toBe("sidebar sidebar-drawer");
    expect(within(aside()).queryByText("Visão geral")).toBeNull();

    const openDrawer = () => fireEvent.click(screen.getByTitle("Abrir menu"));
    openDrawer();
    expect(aside().className).toBe("sidebar sidebar-drawer open");
    expect(screen.getByTitle("Abrir menu").className).toBe("rail-button active");
    // Creating and toggling leave it open.
    fireEvent.click(within(rail as HTMLElement).getByTitle("Novo capítulo"));
    fireEvent.click(screen.getByText("Tags"));
    expect(aside().className).toContain("open");
    fireEvent.click(screen.getByText("Dois"));
    expect(aside().className).not.toContain("open");

    openDrawer();
    fireEvent.click(view.container.querySelector(".sidebar-scrim")!);
    expect(view.container.querySelector(".sidebar-scrim")).toBeNull();
    openDrawer();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(aside().className).not.toContain("open");
    openDrawer();
    fireEvent.click(screen.getByTitle("Visão geral"));
    expect(aside().className).not.toContain("open");
    expect(calls).toEqual(["addChapter", `chapter:${b.id}`, "overview"]);
  });
});
