// The sidebar's long lists put into the page only the rows within and near
// the view of the sidebar's scrolling block; the space of the others is kept
// as padding on the list, so that the scroll bar and the scroll position stay
// right. A world of thousands of entries otherwise had the engine style and
// lay out every row at each frame, a keystroke in an entry's name included.
//
// Heights come from the rows drawn (a long name wraps; rows are taller in the
// narrow drawer): a row not yet drawn counts as tall as the list's first one
// measured. The row that holds the keyboard focus and the two rows on each
// side of it stay in the page wherever the view is, so Tab and Shift+Tab go
// on row by row and the focus never falls to the page's body.

import {
  createContext,
  useCallback,
  useContext,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type FocusEvent,
} from "react";
import { flushSync } from "react-dom";

/** Lists of up to this many rows are drawn whole. */
export const windowFrom = 150;

/**
 * What is drawn beyond the view, above and below: `farPx` when the rows are
 * picked anew, which happens once the view comes within `nearPx` of the edge
 * of the rows drawn, or rows more than twice `farPx` away are drawn.
 */
const farPx = 800;
const nearPx = 200;
/** Rows drawn before the view is measured (the first frame of a list). */
const firstRows = 40;
/** A row's height before any row of the list was measured. */
const guessedHeight = 28;

/**
 * The sidebar's scrolling block, and who to tell when what it shows may have
 * moved: it scrolled, it or one of the watched sections changed size. A
 * listener told `sync` draws at once (in a scroll's own frame); otherwise
 * its drawing waits for the render under way (the block's first mount).
 */
export class SidebarScroll {
  element: HTMLElement | null = null;
  private readonly listeners = new Set<(sync: boolean) => void>();
  private readonly resizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => this.notify(true));
  private readonly onScroll = () => this.notify(true);

  /** A ref for the scrolling block. */
  readonly attach = (element: HTMLElement | null) => {
    if (this.element) {
      this.element.removeEventListener("scroll", this.onScroll);
      this.resizes?.unobserve(this.element);
    }
    this.element = element;
    if (element) {
      element.addEventListener("scroll", this.onScroll, { passive: true });
      this.resizes?.observe(element);
      // The lists inside were mounted before the block's ref was set: they find their rows now, before the first frame.
      this.notify(false);
    }
  };

  /** A ref for a block whose size moves the lists below it. */
  readonly watch = (element: HTMLElement | null) => {
    if (!element || !this.resizes) return;
    this.resizes.observe(element);
    return () => this.resizes?.unobserve(element);
  };

  subscribe(listener: (sync: boolean) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private notify(sync: boolean) {
    for (const listener of this.listeners) listener(sync);
  }
}

export const SidebarScrollContext = createContext<SidebarScroll | null>(null);

/** A ref for a section whose size moves the lists below it. */
export const useWatchedBlock = () => useContext(SidebarScrollContext)?.watch;

/** Where a drawn row sits in its list: read by a screen reader, and the space of rows left out above it. */
export interface RowPlace {
  "aria-setsize"?: number;
  "aria-posinset"?: number;
  /** The height of the rows left out between this row and the drawn row before it. */
  skipped?: number;
}

export interface RowWindow {
  /** For the list: its ref, the padding that stands for the rows left out above and below, the focus's followers. */
  listProps: {
    ref(list: HTMLUListElement | null): void;
    style: CSSProperties | undefined;
    onFocus(event: FocusEvent<HTMLUListElement>): void;
    onBlur(event: FocusEvent<HTMLUListElement>): void;
  };
  /** The indexes of the rows to draw, in order. */
  rows: readonly number[];
  /** The place of the row drawn at `rows[at]`. */
  place(at: number): RowPlace;
}

const noPlace: RowPlace = {};

/** The first index whose `start` is past `y` (`start` ascending). */
function firstAbove(start: Float64Array, y: number): number {
  let lo = 0;
  let hi = start.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (start[mid] > y) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

interface Span {
  start: number;
  end: number;
}

/**
 * Which of the list's rows (given by their keys) to draw: all of them up to
 * `windowFrom`, else those near the view plus the focused row and the row
 * named by `keep` (a chapter under rename), each with the rows beside it.
 */
export function useRowWindow(keys: readonly string[], keep: string | null = null): RowWindow {
  const scroll = useContext(SidebarScrollContext);
  const count = keys.length;
  const windowed = count > windowFrom && scroll !== null;
  const list = useRef<HTMLUListElement | null>(null);
  const [span, setSpan] = useState<Span>({ start: 0, end: firstRows });
  const [focused, setFocused] = useState<string | null>(null);
  // Measured heights by row key, the height of a row not yet measured, and
  // the gap between two rows; a change of `measured` computes the offsets again.
  const heights = useRef(new Map<string, number>());
  const unmeasured = useRef<number | null>(null);
  const gap = useRef<number | null>(null);
  const [measured, setMeasured] = useState(0);

  // start[i]: the top of row i in the list with every row drawn; start[count]: the height plus one gap.
  const start = useMemo(() => {
    void measured;
    const out = new Float64Array(count + 1);
    if (!windowed) return out;
    const guess = unmeasured.current ?? guessedHeight;
    for (let i = 0; i < count; i++) out[i + 1] = out[i] + (heights.current.get(keys[i]) ?? guess) + (gap.current ?? 0);
    return out;
  }, [keys, count, windowed, measured]);

  const latest = useRef({ start, count, windowed });
  latest.current = { start, count, windowed };

  /** Draws more rows when the view comes near the edge of those drawn. */
  const follow = useCallback(
    (sync: boolean) => {
      const ul = list.current;
      const view = scroll?.element;
      const { start, count, windowed } = latest.current;
      if (!windowed || !ul || !view) return;
      const box = ul.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) return; // hidden
      if (gap.current === null) {
        // The gap between two rows, read once: the offsets are counted again with it.
        gap.current = parseFloat(getComputedStyle(ul).rowGap) || 0;
        if (gap.current) setMeasured((n) => n + 1);
      }
      const frame = view.getBoundingClientRect();
      const top = frame.top - box.top;
      const bottom = frame.bottom - box.top;
      const rowsOver = (from: number, to: number): Span => ({
        start: Math.max(0, firstAbove(start, from) - 1),
        end: Math.min(count, firstAbove(start, to - 0.5) + 1),
      });
      const near = rowsOver(top - nearPx, bottom + nearPx);
      const bound = rowsOver(top - 2 * farPx, bottom + 2 * farPx);
      const next = (now: Span) =>
        now.start <= near.start && now.end >= near.end && now.start >= bound.start && now.end <= bound.end
          ? now
          : rowsOver(top - farPx, bottom + farPx);
      if (sync) flushSync(() => setSpan(next));
      else setSpan(next);
    },
    [scroll],
  );

  useLayoutEffect(() => {
    if (!windowed || !scroll) return;
    return scroll.subscribe(follow);
  }, [windowed, scroll, follow]);

  // After each drawing: the view's span again, since the offsets may have changed.
  useLayoutEffect(() => follow(false), [follow, start]);

  // Measures the rows drawn. A row that turns out taller or shorter than
  // counted, above what the author saw (the first row in view that was drawn
  // before, or the view's top), moves the view by as much: what was in view
  // stays where it was.
  const rowKeys = useRef(new WeakMap<Element, string>());
  const observed = useRef(new Set<Element>());
  const [sizes] = useState(() =>
    typeof ResizeObserver === "undefined"
      ? null
      : new ResizeObserver((entries) => {
          const view = scroll?.element;
          const viewTop = view?.getBoundingClientRect().top ?? 0;
          const seen = (el: Element) => {
            const key = rowKeys.current.get(el);
            return key !== undefined && heights.current.has(key);
          };
          let anchor: Element | undefined;
          for (const li of list.current?.children ?? [])
            if (li.getBoundingClientRect().bottom > viewTop && seen(li)) {
              anchor = li;
              break;
            }
          const above = Math.max(viewTop, anchor?.getBoundingClientRect().top ?? viewTop);
          let moved = 0;
          let changed = false;
          for (const entry of entries) {
            const key = rowKeys.current.get(entry.target);
            if (key === undefined || !entry.target.isConnected) continue;
            const height = entry.borderBoxSize?.[0]?.blockSize ?? entry.target.getBoundingClientRect().height;
            if (height === 0) continue;
            unmeasured.current ??= height;
            const before = heights.current.get(key) ?? unmeasured.current;
            heights.current.set(key, height);
            if (Math.abs(height - before) < 0.5) continue;
            changed = true;
            if (entry.target !== anchor && entry.target.getBoundingClientRect().top < above) moved += height - before;
          }
          if (moved && view) view.scrollTop += moved;
          if (changed) setMeasured((n) => n + 1);
        }),
  );

  // The rows to draw: the span near the view, and the kept rows with their neighbours.
  const rows = useMemo(() => {
    if (!windowed) return Array.from({ length: count }, (_, i) => i);
    const picked = new Set<number>();
    for (let i = span.start; i < Math.min(span.end, count); i++) picked.add(i);
    for (const key of [focused, keep]) {
      const at = key === null ? -1 : keys.indexOf(key);
      if (at < 0) continue;
      for (let i = Math.max(0, at - 2); i <= Math.min(count - 1, at + 2); i++) picked.add(i);
    }
    return [...picked].sort((a, b) => a - b);
  }, [windowed, count, span, focused, keep, keys]);

  // The rows drawn, observed for their heights.
  useLayoutEffect(() => {
    const ul = list.current;
    if (!ul || !sizes) return;
    if (!windowed) {
      for (const el of observed.current) sizes.unobserve(el);
      observed.current.clear();
      return;
    }
    const now = new Set<Element>();
    const children = ul.children;
    for (let at = 0; at < children.length && at < rows.length; at++) {
      const el = children[at];
      rowKeys.current.set(el, keys[rows[at]]);
      now.add(el);
      if (!observed.current.has(el)) sizes.observe(el);
    }
    for (const el of observed.current) if (!now.has(el)) sizes.unobserve(el);
    observed.current = now;
  });

  // A change of width (the narrow drawer) changes every row's height: measured again from scratch.
  const width = useRef(0);
  useLayoutEffect(() => {
    if (!windowed || !scroll) return;
    return scroll.subscribe(() => {
      const w = scroll.element?.clientWidth ?? 0;
      if (w === width.current) return;
      const first = width.current === 0;
      width.current = w;
      if (first) return;
      heights.current.clear();
      unmeasured.current = null;
      // Observed anew, each row reports its height again.
      for (const el of observed.current) {
        sizes?.unobserve(el);
        sizes?.observe(el);
      }
      setMeasured((n) => n + 1);
    });
  }, [windowed, scroll, sizes]);

  useLayoutEffect(
    () => () => {
      sizes?.disconnect();
      observed.current.clear();
    },
    [sizes],
  );

  const listRef = useCallback((ul: HTMLUListElement | null) => {
    list.current = ul;
  }, []);

  const onFocus = useCallback(
    (event: FocusEvent<HTMLUListElement>) => {
      if (!latest.current.windowed) return;
      const li = (event.target as Element).closest("li");
      const at = li ? Array.prototype.indexOf.call(event.currentTarget.children, li) : -1;
      if (at >= 0 && at < rows.length) setFocused(keys[rows[at]]);
    },
    [rows, keys],
  );
  const onBlur = useCallback((event: FocusEvent<HTMLUListElement>) => {
    const to = event.relatedTarget;
    // Leaving the window keeps the row: the focus comes back to it.
    if (to instanceof Node ? !event.currentTarget.contains(to) : document.hasFocus()) setFocused(null);
  }, []);

  if (!windowed) return { listProps: { ref: listRef, style: undefined, onFocus, onBlur }, rows, place: () => noPlace };
  const first = rows[0] ?? 0;
  const last = rows.length ? rows[rows.length - 1] : -1;
  return {
    listProps: {
      ref: listRef,
      style: { paddingTop: start[first], paddingBottom: start[count] - start[last + 1], overflowAnchor: "none" },
      onFocus,
      onBlur,
    },
    rows,
    place: (at) => {
      const i = rows[at];
      const before = at > 0 ? rows[at - 1] : i - 1;
      return {
        "aria-setsize": count,
        "aria-posinset": i + 1,
        skipped: at > 0 && before !== i - 1 ? start[i] - start[before + 1] : undefined,
      };
    },
  };
}

/** The style of a row with rows left out above it. */
export const skippedStyle = (skipped: number | undefined): CSSProperties | undefined =>
  skipped ? { marginTop: skipped } : undefined;
