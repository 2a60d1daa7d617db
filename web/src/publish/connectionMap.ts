// The picture of the connection map that an EPUB can carry as an appendix.
// The insights paint it; their painter is loaded the first time a book asks
// for it. Tests may hand over another one.

import type { World } from "../store/records";

/** Gives the PNG bytes of the world's connection map, or null. */
export type ConnectionMapRenderer = (world: World) => Promise<number[] | null>;

const insightsRenderer: ConnectionMapRenderer = async (world) =>
  (await import("../insights/map/picture")).renderConnectionMapPng(world);

let renderer: ConnectionMapRenderer = insightsRenderer;

/** Replaces the painter; null restores the insights' own. */
export function provideConnectionMapRenderer(render: ConnectionMapRenderer | null): void {
  renderer = render ?? insightsRenderer;
}

/** Never rejects: no picture or any failure gives null. */
export async function renderConnectionMapPng(world: World): Promise<number[] | null> {
  try {
    return (await renderer(world)) ?? null;
  } catch {
    return null;
  }
}
