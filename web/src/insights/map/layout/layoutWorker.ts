// The worker that runs the connection map's force simulations off the
// page's thread: each message is one simulation's input, each answer its end
// positions, both as transferred typed arrays.

import { answerJobs } from "../../../workers/jobWorker";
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

answerJobs<LayoutRequest, LayoutAnswer>(({ spec }) => {
  const xy = runForces(spec);
  return { answer: { xy }, transfer: [xy.buffer] };
});
