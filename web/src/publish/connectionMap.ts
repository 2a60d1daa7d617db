// The picture of the connection map that an EPUB can carry as an appendix.
// The insights draw it; they hand their renderer over here. Until one is
// given, or when it fails, there is no picture.

import type { World } from "../store/records";

/** Gives the PNG bytes of the world's connection map, or null. */
export type ConnectionMapRenderer = (world: World) => Promise<number[] | null>;

let renderer: ConnectionMapRenderer | null = null;

export function provideConnectionMapRenderer(render: ConnectionMapRenderer | null): void {
  renderer = render;
}

/** Never rejects: no renderer, no picture or any failure gives null. */
export async function renderConnectionMapPng(world: World): Promise<number[] | null> {
  if (!renderer) return null;
  try {
    return (await renderer(world)) ?? null;
  } catch {
    return null;
  }
}
