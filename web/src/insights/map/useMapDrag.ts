// The connection map's view and drag state: zoom, pan offset, dragged
// positions laid over the layouts, and the drag in progress (held outside
// the drawn state, so pointer moves without a drag cost nothing).

import { useCallback, useRef, useState, type PointerEvent } from "react";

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
}

/** `layoutPositions`: where the layouts placed every node, by node key; a drag starts from there. */
export function useMapDrag(layoutPositions: Positions): MapDrag {
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState<Point>({ x: 0, y: 0 });
  const [draggedPositions, setDraggedPositions] = useState<Positions>(() => new Map());
  const drag = useRef<DragState | null>(null);
  const lastPress = useRef<DragState | null>(null);
  const view = useRef({ zoom, layoutPositions });
  view.current = { zoom, layoutPositions };

  const zoomIn = useCallback(() => setZoom((z) => clean(Math.min(maxZoom, z + zoomStep))), []);
  const zoomOut = useCallback(() => setZoom((z) => clean(Math.max(minZoom, z - zoomStep))), []);
  const clearDragged = useCallback(() => setDraggedPositions((d) => (d.size === 0 ? d : new Map())), []);

  const startDrag = useCallback((event: PointerEvent<Element>, key: string | null) => {
    const target = event.currentTarget as Element & { setPointerCapture?(id: number): void };
    try {
      target.setPointerCapture?.(event.pointerId);
    } catch {
      /* an element that cannot take the capture is dragged all the same */
    }
    const at = { x: event.clientX, y: event.clientY };
    drag.current = { key, start: at, last: at, moved: false };
    lastPress.current = drag.current;
  }, []);

  const moveDrag = useCallback((event: PointerEvent<Element>) => {
    const state = drag.current;
    if (!state) return;
    const { zoom, layoutPositions } = view.current;
    const dx = (event.clientX - state.last.x) / zoom;
    const dy = (event.clientY - state.last.y) / zoom;
    state.last = { x: event.clientX, y: event.clientY };
    if (Math.hypot(event.clientX - state.start.x, event.clientY - state.start.y) > clickSlop) state.moved = true;
    if (state.key === null) {
      setPan((p) => ({ x: p.x + dx * zoom, y: p.y + dy * zoom }));
      return;
    }
    const key = state.key;
    setDraggedPositions((dragged) => {
      const base = dragged.get(key) ?? layoutPositions.get(key);
      if (!base) return dragged;
      return new Map(dragged).set(key, { x: base.x + dx, y: base.y + dy });
    });
  }, []);

  const endDrag = useCallback(() => {
    drag.current = null;
  }, []);

  const isClick = useCallback((key: string) => {
    const press = lastPress.current;
    return !(press && press.key === key && press.moved);
  }, []);

  return { zoom, pan, draggedPositions, zoomIn, zoomOut, clearDragged, startDrag, moveDrag, endDrag, isClick };
}
