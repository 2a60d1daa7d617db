// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { Component, useState, type ReactNode } from "react";
import { act, cleanup, render } from "@testing-library/react";
import { deferred, settle } from "../testing/page";
import { modulePage } from "./modulePage";

afterEach(cleanup);

type Module = { default: (props: { name: string }) => ReactNode };
const pageModule: Module = { default: ({ name }) => <p className="page">{name}</p> };

class Boundary extends Component<{ children: ReactNode }, { error: string | null }> {
  state = { error: null };
  static getDerivedStateFromError(error: Error) {
    return { error: error.message };
  }
  render() {
    return this.state.error ? <p className="failed">{this.state.error}</p> : this.props.children;
  }
}

/** A shell that shows the page once `open` is called, in the render of that change. */
function shellWith(Page: (props: { name: string }) => ReactNode) {
  let open!: () => void;
  function Shell() {
    const [shown, setShown] = useState(false);
    open = () => setShown(true);
    return <Boundary>{shown ? <Page name="Mapa" /> : <p className="before">antes</p>}</Boundary>;
  }
  render(<Shell />);
  return { open: () => act(open) };
}

const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;

describe("a page of its own module", () => {
  it("draws nothing until its module is there, then the page, loading the module once", async () => {
    const module = deferred<Module>();
    const load = vi.fn(() => module.promise);
    const { Page } = modulePage(load);
    const shell = shellWith(Page);
    shell.open();
    expect(text(".before")).toBeNull();
    expect(text(".page")).toBeNull();
    await act(async () => module.resolve(pageModule));
    expect(text(".page")).toBe("Mapa");
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("once loaded ahead, is made in the same render as the change that shows it", async () => {
    const load = vi.fn(async () => pageModule);
    const { Page, preload } = modulePage(load);
    preload();
    preload();
    await settle();
    const shell = shellWith(Page);
    shell.open();
    expect(text(".page")).toBe("Mapa");
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("fails its render for the error boundary when its module cannot be loaded", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { Page } = modulePage<{ name: string }>(() => Promise.reject(new Error("no module")));
    const shell = shellWith(Page);
    shell.open();
    await act(settle);
    expect(text(".failed")).toBe("no module");
  });
});
