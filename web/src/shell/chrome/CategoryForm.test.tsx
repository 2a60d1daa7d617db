// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { i18nStore } from "../../i18n";
import { defaultCategories } from "../../store/records";
import { categoryColors } from "./categoryColors";
import { CategoryForm, cleanFieldTemplate } from "./CategoryForm";

beforeEach(() => i18nStore.getState().setLocale("pt"));
afterEach(cleanup);

function mount(props: Partial<Parameters<typeof CategoryForm>[0]> = {}) {
  const submitted: [string, string, string[]][] = [];
  const view = render(<CategoryForm onSubmit={(...args) => submitted.push(args)} {...props} />);
  const name = view.container.querySelector(".form-field input") as HTMLInputElement;
  const labels = () => [...view.container.querySelectorAll(".custom-field-label")] as HTMLInputElement[];
  return { view, submitted, name, labels };
}

describe("the palette", () => {
  it("holds the ten colours in order, and a new world's categories use colours 1, 4 and 3", () => {
    expect(categoryColors).toHaveLength(10);
    expect([categoryColors[0], categoryColors[1], categoryColors[9]]).toEqual([
      "oklch(58% .13 35)",
      "oklch(60% .13 60)",
      "oklch(58% .14 340)",
    ]);
    expect(defaultCategories.map((c) => categoryColors.indexOf(c.color) + 1)).toEqual([1, 4, 3]);
  });
});

describe("the category form", () => {
  it("starts empty with colour 1, focused on the name, without a delete button", () => {
    const { view, name } = mount();
    expect(document.activeElement).toBe(name);
    expect(name.value).toBe("");
    const swatches = [...view.container.querySelectorAll(".color-swatch")];
    expect(swatches.map((b) => b.getAttribute("aria-label"))).toEqual(
      ["terracota", "laranja", "ocre", "verde", "verde-água", "turquesa", "azul-celeste", "azul", "roxo", "rosa"].map(
        (c) => `Selecionar cor ${c}`,
      ),
    );
    expect(swatches.map((b) => b.classList.contains("selected"))).toEqual([true, ...Array(9).fill(false)]);
    expect(swatches.map((b) => b.getAttribute("aria-pressed"))).toEqual(["true", ...Array(9).fill("false")]);
    expect(view.container.querySelector(".form-button-danger")).toBeNull();
    expect(screen.getByText("Cor").className).toBe("form-label");
  });

  it("speaks English in the English interface: the colour row and the swatches' names", () => {
    i18nStore.getState().setLocale("en");
    const { view } = mount();
    expect(screen.getByText("Colour").className).toBe("form-label");
    const swatches = [...view.container.querySelectorAll(".color-swatch")];
    expect(swatches.map((b) => b.getAttribute("aria-label"))).toEqual(
      ["terracotta", "orange", "ochre", "green", "sea green", "turquoise", "sky blue", "blue", "purple", "pink"].map(
        (c) => `Choose colour ${c}`,
      ),
    );
    expect(screen.queryByText("Cor")).toBeNull();
  });

  it("hands over the trimmed name, the colour and the cleaned labels; Enter in a label field submits", () => {
    const { submitted, name, labels } = mount({ initialName: "Lugar", initialColor: categoryColors[3] });
    for (let i = 0; i < 3; i++) fireEvent.click(screen.getByText("+"));
    fireEvent.change(labels()[0], { target: { value: "  Clima " } });
    fireEvent.change(labels()[2], { target: { value: "Povo" } });
    fireEvent.change(name, { target: { value: " Reino  " } });
    fireEvent.submit(labels()[1].form!);
    expect(submitted).toEqual([["Reino", categoryColors[3], ["Clima", "Povo"]]]);
    expect(labels()[0].placeholder).toBe("Ex: Idade");
  });

  it("gives the focus to the name at first and to each field the + adds", () => {
    const { name, labels } = mount({ initialFieldTemplate: ["a"] });
    expect(document.activeElement).toBe(name);
    fireEvent.click(screen.getByText("+"));
    expect(document.activeElement).toBe(labels()[1]);
    fireEvent.change(labels()[0], { target: { value: "b" } });
    expect(document.activeElement).toBe(labels()[1]);
  });

  it("removing every label gives an empty list; a blank name is never saved and the text stays", () => {
    const { submitted, name, labels } = mount({ initialName: "X", initialFieldTemplate: ["a", "b"] });
    for (const remove of screen.getAllByText("×")) fireEvent.click(remove);
    expect(labels()).toHaveLength(0);
    fireEvent.change(name, { target: { value: "   " } });
    fireEvent.click(screen.getByText("Salvar"));
    expect(submitted).toEqual([]);
    expect(name.value).toBe("   ");
    fireEvent.change(name, { target: { value: "X" } });
    fireEvent.click(screen.getByText("Salvar"));
    expect(submitted).toEqual([["X", categoryColors[0], []]]);
  });

  it("keeps a colour outside the palette unless a swatch is chosen; shows delete when asked", () => {
    let deleted = 0;
    const { view, submitted } = mount({ initialName: "Y", initialColor: "tomato", onDelete: () => deleted++ });
    expect(view.container.querySelector(".color-swatch.selected")).toBeNull();
    fireEvent.click(screen.getByText("Salvar"));
    fireEvent.click(screen.getByLabelText("Selecionar cor roxo"));
    fireEvent.click(screen.getByText("Salvar"));
    fireEvent.click(screen.getByText("Excluir categoria"));
    expect(submitted.map((x) => x[1])).toEqual(["tomato", categoryColors[8]]);
    expect(deleted).toBe(1);
  });

  it("cleans labels by trimming and leaving out empty ones, in order", () => {
    expect(cleanFieldTemplate([" a ", "", "  ", "b"])).toEqual(["a", "b"]);
  });
});
