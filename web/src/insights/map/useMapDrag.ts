// The connection map's view and drag state: zoom, pan offset, dragged
// positions laid over the layouts, and the drag in progress (held outside
// the drawn state, so pointer moves without a drag cost nothing).
//
// A large map follows a pan and a zoom step without drawing again: the
// picture already on screen is moved (see `MapView` and `follow`), and the
// view is drawn anew once the gesture rests: at the pointer's release, or a
// little after the last zoom press.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from "react";

export const minZoom = 0.4;
export const maxZoom = 2.5;
export const zoomStep = 0.2;
/** How far (screen pixels) a press may move before its release and still be a click. */
export const clickSlop = 4;

export type Point = { x: number; y: number };
export type Positions = ReadonlyMap<string, Point>;

interface DragState {
  /** The node being dragged; null for a pan. */
  key: string | null;
  start: Point;
  last: Point;
  /** Whether the pointer went further than `clickSlop` from where it was pressed. */
  moved: boolean;
}

/** How long after a zoom press, with no other, the view is drawn anew at that zoom. */
export const zoomRestMs = 150;

/** The pan offset (map units) and the zoom. */
export interface MapView {
  pan: Point;
  zoom: number;
}

/**
 * Moves what is drawn for `drawn` to where `shown` puts it; both equal when
 * the drawing is where it should be.
 */
export type FollowView = (drawn: MapView, shown: MapView) => void;

/** Zoom steps stay free of binary drift (1 + 0.2 + 0.2 is 1.4, not 1.4000000000000001). */
const clean = (z: number) => Math.round(z * 1e6) / 1e6;

export interface MapDrag {
  zoom: number;
  pan: Point;
  draggedPositions: Positions;
  zoomIn(): void;
  zoomOut(): void;
  clearDragged(): void;
  startDrag(event: PointerEvent<Element>, key: string | null): void;
  moveDrag(event: PointerEvent<Element>): void;
  endDrag(): void;
  /** Whether the click just reported on the node is one: false after a press that moved away before its release. */
  isClick(key: string): boolean;
  /** The view on screen: the drawn one, or where a gesture not yet drawn has moved it. */
  shownView(): MapView;
}

/**
 * `layoutPositions`: where the layouts placed every node, by node key; a drag
 * starts from there. With `follow`, pans and zoom steps move the drawing
 * through it and the view state changes only when the gesture rests.
 */
export function useMapDrag(layoutPositions: Positions, follow: FollowView | null = null): MapDrag {
  const [view, setView] = useState<MapView>({ pan: { x: 0, y: 0 }, zoom: 1 });
  const [draggedPositions, setDraggedPositions] = useState<Positions>(() => new Map());
  const drag = useRef<DragState | null>(null);
  const lastPress = useRef<DragState | null>(null);
  // The view on screen, ahead of `view` while a followed gesture is not yet drawn.
  const shown = useRef<MapView>(view);
  const drawn = useRef<MapView>(view);
  const followed = useRef(follow);
  followed.current = follow;
  // The last `follow` given, which puts back what it moved once the view is drawn.
  const mover = useRef(follow);
  if (follow) mover.current = follow;
  const layouts = useRef(layoutPositions);
  layouts.current = layoutPositions;
  const rest = useRef(0);

  /** Draws the view on screen (nothing when it is drawn already). */
  const settle = useCallback(() => {
    clearTimeout(rest.current);
    rest.current = 0;
    if (shown.current !== drawn.current) setView(shown.current);
  }, []);
  /** Shows `next`: moved by `follow` until `settle`, else drawn at once. */
  const show = useCallback(
    (next: MapView, restAfter: number | null) => {
      shown.current = next;
      const move = followed.current;
      if (!move) return settle();
      move(drawn.current, next);
      clearTimeout(rest.current);
      rest.current = restAfter === null ? 0 : window.setTimeout(settle, restAfter);
    },
    [settle],
  );
  // Once drawn, the drawing is where it should be; without `follow` any more, what it moved is drawn.
  useLayoutEffect(() => {
    drawn.current = view;
    mover.current?.(view, shown.current);
    if (!followed.current) mover.current = null;
  }, [view]);
  useLayoutEffect(() => {
    if (!follow) settle();
  }, [follow, settle]);
  useEffect(() => () => clearTimeout(rest.current), []);

  const zoomTo = useCallback(
    (step: (z: number) => number) => {
      const { pan, zoom } = shown.current;
      const next = clean(step(zoom));
      if (next !== zoom) show({ pan, zoom: next }, zoomRestMs);
    },
    [show],
  );
  const zoomIn = useCallback(() => zoomTo((z) => Math.min(maxZoom, z + zoomStep)), [zoomTo]);
  const zoomOut = useCallback(() => zoomTo((z) => Math.max(minZoom, z - zoomStep)), [zoomTo]);
  const clearDragged = useCallback(() => setDraggedPositions((d) => (d.size === 0 ? d : new Map())), []);

  const startDrag = useCallback(
    (event: PointerEvent<Element>, key: string | null) => {
      const target = event.currentTarget as Element & { setPointerCapture?(id: number): void };
      try {
        target.setPointerCapture?.(event.pointerId);
      } catch {
        /* an element that cannot take the capture is dragged all the same */
      }
      // A node is dragged in the view drawn.
      if (key !== null) settle();
      const at = { x: event.clientX, y: event.clientY };
      drag.current = { key, start: at, last: at, moved: false };
      lastPress.current = drag.current;
    },
    [settle],
  );

  const moveDrag = useCallback(
    (event: PointerEvent<Element>) => {
      const state = drag.current;
      if (!state) return;
      const { pan, zoom } = shown.current;
      const dx = (event.clientX - state.last.x) / zoom;
      const dy = (event.clientY - state.last.y) / zoom;
      state.last = { x: event.clientX, y: event.clientY };
      if (Math.hypot(event.clientX - state.start.x, event.clientY - state.start.y) > clickSlop) state.moved = true;
      if (state.key === null) {
        // Drawn at the release.
        show({ pan: { x: pan.x + dx * zoom, y: pan.y + dy * zoom }, zoom }, null);
        return;
      }
      const key = state.key;
      setDraggedPositions((dragged) => {
        const base = dragged.get(key) ?? layouts.current.get(key);
        if (!base) return dragged;
        return new Map(dragged).set(key, { x: base.x + dx, y: base.y + dy });
      });
    },
    [show],
  );

  const endDrag = useCallback(() => {
    const pan = drag.current?.key === null;
    drag.current = null;
    if (pan) settle();
  }, [settle]);

  const isClick = useCallback((key: string) => {
    const press = lastPress.current;
    return !(press && press.key === key && press.moved);
  }, []);

  const shownView = useCallback(() => shown.current, []);

  return {
    zoom: view.zoom,
    pan: view.pan,
    draggedPositions,
    zoomIn,
    zoomOut,
    clearDragged,
    startDrag,
    moveDrag,
    endDrag,
    isClick,
    shownView,
  };
}
