// The many-body force of each tick shared with helper workers through
// memory they all see (SharedArrayBuffer, where the engine gives it): the
// layout's thread copies the tick's positions and velocities in, wakes the
// helpers with an atomic counter, works out its own range while they work
// out theirs in place, and waits on another counter for them to be done.
// Each range gives what the whole run gives for it, as with messages
// (forceShare.ts), without a message's cost each tick.

import { ManyBody, type ManyBodyStep } from "./forces";
import type { TeamTicks } from "./forceShare";

/** The counters: the tick's number (-1 once the run is over), helpers done, whether one needed the jiggle. */
const gen = 0;
const done = 1;
const jiggled = 2;

/** What a helper is given once per run. */
export interface TeamPlace {
  control: Int32Array<SharedArrayBuffer>;
  alpha: Float64Array<SharedArrayBuffer>;
  x: Float64Array<SharedArrayBuffer>;
  y: Float64Array<SharedArrayBuffer>;
  vx: Float64Array<SharedArrayBuffer>;
  vy: Float64Array<SharedArrayBuffer>;
  charge: number;
  from: number;
  to: number;
}

/** A helper's side of a run: until the run is over, each tick's pull on its range. */
export function serveTeam(place: TeamPlace): void {
  const { control, alpha, x, y, vx, vy, charge, from, to } = place;
  const manyBody = new ManyBody(x.length, charge);
  let seen = 0;
  for (;;) {
    while (Atomics.load(control, gen) === seen) Atomics.wait(control, gen, seen, 1000);
    seen = Atomics.load(control, gen);
    if (seen < 0) return;
    if (!manyBody.pullWithoutJiggle(x, y, vx, vy, from, to, 0, alpha[0])) Atomics.store(control, jiggled, 1);
    Atomics.add(control, done, 1);
    Atomics.notify(control, done);
  }
}

/** The layout's side of a run over `n` nodes with `helpers` helpers, each given its place by `start`. */
export class ShareTeam implements TeamTicks {
  private readonly control = new Int32Array(new SharedArrayBuffer(16));
  private readonly alpha = new Float64Array(new SharedArrayBuffer(8));
  private readonly x: Float64Array<SharedArrayBuffer>;
  private readonly y: Float64Array<SharedArrayBuffer>;
  private readonly vx: Float64Array<SharedArrayBuffer>;
  private readonly vy: Float64Array<SharedArrayBuffer>;
  private readonly own: ManyBody;
  private readonly ownTo: number;
  private readonly keptVx: Float64Array;
  private readonly keptVy: Float64Array;

  constructor(
    private readonly n: number,
    charge: number,
    readonly size: number,
    start: (place: TeamPlace) => void,
    /** How long to wait for the helpers before giving up on them. */
    private readonly patienceMs = 5000,
  ) {
    const shared = () => new Float64Array(new SharedArrayBuffer(8 * Math.max(1, n)));
    this.x = shared();
    this.y = shared();
    this.vx = shared();
    this.vy = shared();
    const parts = size + 1;
    const bound = (k: number) => Math.round((k * n) / parts);
    this.ownTo = bound(1);
    this.own = new ManyBody(n, charge);
    this.keptVx = new Float64Array(this.ownTo);
    this.keptVy = new Float64Array(this.ownTo);
    const { control, alpha, x, y, vx, vy } = this;
    for (let k = 1; k <= size; k++) start({ control, alpha, x, y, vx, vy, charge, from: bound(k), to: bound(k + 1) });
  }

  /** Adds the tick's pull to the step's velocities; false, leaving them as they were, when it needs the jiggle. */
  tick({ x, y, vx, vy, alpha }: ManyBodyStep): boolean {
    const { n, control, ownTo } = this;
    this.x.set(x);
    this.y.set(y);
    this.vx.set(vx);
    this.vy.set(vy);
    this.alpha[0] = alpha;
    Atomics.store(control, done, 0);
    Atomics.store(control, jiggled, 0);
    Atomics.add(control, gen, 1);
    Atomics.notify(control, gen);
    this.keptVx.set(vx.subarray(0, ownTo));
    this.keptVy.set(vy.subarray(0, ownTo));
    const ownJiggled = !this.own.pullWithoutJiggle(x, y, vx, vy, 0, ownTo, 0, alpha);
    const until = performance.now() + this.patienceMs;
    for (let d = Atomics.load(control, done); d < this.size; d = Atomics.load(control, done)) {
      if (performance.now() > until) throw new Error("the layout helpers did not answer");
      Atomics.wait(control, done, d, 100);
    }
    if (ownJiggled || Atomics.load(control, jiggled)) {
      vx.set(this.keptVx);
      vy.set(this.keptVy);
      return false;
    }
    vx.set(this.vx.subarray(ownTo, n), ownTo);
    vy.set(this.vy.subarray(ownTo, n), ownTo);
    return true;
  }

  /** Ends the run: the helpers go back to waiting for messages. */
  end(): void {
    Atomics.store(this.control, gen, -1);
    Atomics.notify(this.control, gen);
  }
}
