// The worker that runs the connection map's force simulations off the
// page's thread: each message is one simulation's input, each answer its end
// positions, both as transferred typed arrays. A large simulation shares
// each tick's many-body force with helper workers of its own, through memory
// they share where the engine gives it (forceTeam.ts), else through messages
// (forceShare.ts), with the same end positions; where none can be started,
// or one fails, it runs here alone.

import { runForces, simulationOf, type ForceSpec } from "./layout";
import { simulateShared, type ShareAnswer, type ShareHelper, type ShareRequest } from "./forceShare";
import { ShareTeam, type TeamPlace } from "./forceTeam";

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
  navigator?: { hardwareConcurrency?: number };
};

/** How long a helper may take to start and take its place in a team. */
const joinPatienceMs = 10_000;

/** Below this many nodes a simulation takes well under a second alone. */
const sharedFrom = 1500;

/** A helper worker: one request at a time, answered in order. */
class HelperWorker implements ShareHelper {
  private readonly worker: Worker;
  private waiting: { resolve(answer: ShareAnswer): void; reject(error: Error): void }[] = [];
  /** Why it can answer no more, once it cannot. */
  private failure: Error | null = null;

  constructor() {
    this.worker = new Worker(new URL("./forceShareWorker.ts", import.meta.url), { type: "module" });
    this.worker.onmessage = ({ data }: MessageEvent<ShareAnswer | { error: string } | { joined: true }>) => {
      if ("joined" in data) return this.joining?.resolve();
      const waiting = this.waiting.shift();
      if ("error" in data) waiting?.reject(new Error(data.error));
      else waiting?.resolve(data);
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.fail(new Error(`the layout helper failed: ${event.message}`));
    };
  }

  run(request: ShareRequest): Promise<ShareAnswer> {
    if (this.failure) return Promise.reject(this.failure);
    return new Promise((resolve, reject) => {
      this.waiting.push({ resolve, reject });
      this.worker.postMessage(request, [request.vx.buffer, request.vy.buffer]);
    });
  }

  private joining: { resolve(): void; reject(error: Error): void } | null = null;

  /**
   * Gives the helper its place in a run's team; answers once it has taken
   * it. Until then the caller must not wait on the team: a helper is
   * started, and its messages delivered, by its parent's own tasks.
   */
  join(place: TeamPlace): Promise<void> {
    if (this.failure) return Promise.reject(this.failure);
    return new Promise((resolve, reject) => {
      const late = setTimeout(() => reject(new Error("the layout helper did not take its place")), joinPatienceMs);
      this.joining = {
        resolve: () => (clearTimeout(late), resolve()),
        reject: (error) => (clearTimeout(late), reject(error)),
      };
      this.worker.postMessage({ team: place });
    });
  }

  fail(error: Error): void {
    this.failure ??= error;
    this.joining?.reject(error);
    const waiting = this.waiting;
    this.waiting = [];
    for (const w of waiting) w.reject(error);
    this.worker.terminate();
  }
}

/** The helpers, made at the first large simulation; null once they cannot be had. */
let helpers: HelperWorker[] | null | undefined;

function layoutHelpers(): HelperWorker[] | null {
  if (helpers !== undefined) return helpers;
  const count = Math.min(3, (scope.navigator?.hardwareConcurrency ?? 1) - 1);
  if (typeof Worker === "undefined" || count < 1) return (helpers = null);
  try {
    helpers = Array.from({ length: count }, () => new HelperWorker());
  } catch {
    helpers = null;
  }
  return helpers;
}

async function layout(spec: ForceSpec): Promise<Float64Array> {
  const shared = spec.r.length >= sharedFrom ? layoutHelpers() : null;
  if (!shared) return runForces(spec);
  const sim = simulationOf(spec);
  // With memory the helpers can share, each tick's pull is shared through it; else through messages.
  let team: ShareTeam | null = null;
  try {
    if (typeof SharedArrayBuffer === "function") {
      const joins: Promise<void>[] = [];
      let k = 0;
      team = new ShareTeam(sim.r.length, +sim.charge, shared.length, (place) => joins.push(shared[k++].join(place)));
      await Promise.all(joins);
    }
    return await simulateShared(sim, team ?? shared);
  } catch (error) {
    console.warn("The map's layout runs without its helpers:", error);
    for (const h of shared) h.fail(new Error("ended"));
    helpers = null;
    return runForces(spec);
  } finally {
    team?.end();
  }
}

// One simulation at a time, in the order asked.
let queue: Promise<unknown> = Promise.resolve();

scope.onmessage = ({ data }) => {
  queue = queue.then(async () => {
    try {
      const xy = await layout(data.spec);
      scope.postMessage({ id: data.id, xy }, [xy.buffer]);
    } catch (error) {
      scope.postMessage({ id: data.id, error: String(error) }, []);
    }
  });
};
