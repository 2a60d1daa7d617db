// The worker that runs the connection map's force simulations off the
// page's thread: each message is one simulation's input, each answer its end
// positions, both as transferred typed arrays.

import { runForces, type ForceSpec } from "./layout";

export interface LayoutRequest {
  id: number;
  spec: ForceSpec;
}

export interface LayoutAnswer {
  id: number;
  xy?: Float64Array;
  error?: string;
}

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<LayoutRequest>) => void) | null;
  postMessage(message: LayoutAnswer, transfer: Transferable[]): void;
};

scope.onmessage = ({ data }) => {
  try {
    const xy = runForces(data.spec);
    scope.postMessage({ id: data.id, xy }, [xy.buffer]);
  } catch (error) {
    scope.postMessage({ id: data.id, error: String(error) }, []);
  }
};
