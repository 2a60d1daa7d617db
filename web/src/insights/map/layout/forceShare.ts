// The map's simulation with each tick's many-body force shared out: the
// nodes are cut into ranges, each helper (a worker of its own) works out
// the pull on one range from its own tree of the same positions, and the
// rest of the tick runs as `simulate` runs it. A node's pull depends only on
// the positions, so the end positions are `simulate`'s to the last bit. The
// ranges go to the helpers and back as messages, or through memory they
// share (`TeamTicks`, forceTeam.ts); the ticks are timed the same way. A
// tick whose pull needs d3-force's random jiggle (two positions exactly the
// same) has it worked out in order, as `simulate` does, since the random
// numbers must come in the same order.

import { ManyBody, simulationSteps, type ManyBodyStep, type Simulation } from "./forces";

/** One range of one tick: the positions of every node, the velocities of nodes `from` to `to`. */
export interface ShareRequest {
  n: number;
  charge: number;
  x: Float64Array;
  y: Float64Array;
  vx: Float64Array;
  vy: Float64Array;
  from: number;
  to: number;
  alpha: number;
}

/** Helpers that share each tick's pull through memory they see (forceTeam.ts), at once. */
export interface TeamTicks {
  readonly size: number;
  /** Adds the tick's pull to the step's velocities; false, leaving them as they were, when it needs the jiggle. */
  tick(step: ManyBodyStep): boolean;
}

/** The range's velocities with the pull added, or that the pull needs the jiggle. */
export type ShareAnswer = { vx: Float64Array; vy: Float64Array } | { jiggled: true };

/** Works out ranges of the many-body force, away from the caller. */
export interface ShareHelper {
  run(request: ShareRequest): Promise<ShareAnswer>;
}

const needsJiggle = { jiggled: true } as const;

/** What a helper holds between ticks: its tree. */
export class ShareWork {
  private manyBody: ManyBody | null = null;
  private shape = "";

  answer(request: ShareRequest): ShareAnswer {
    const shape = `${request.n} ${request.charge}`;
    if (!this.manyBody || shape !== this.shape) {
      this.manyBody = new ManyBody(request.n, request.charge);
      this.shape = shape;
    }
    const { x, y, vx, vy, from, to, alpha } = request;
    return this.manyBody.pullWithoutJiggle(x, y, vx, vy, from, to, from, alpha) ? { vx, vy } : needsJiggle;
  }
}

/** Ticks run in a row one way before the other may be tried; the first few warm up and are not weighed. */
const burst = 12;
const warmUp = 4;
/** Bursts the quicker way runs before the other is tried again. */
const keepFor = 8;

/**
 * `simulate`, the many-body force of each tick shared between the caller and
 * the helpers. On a busy machine the helpers may wait for a processor longer
 * than they save, so the ticks run in bursts, alone or shared, and each
 * burst's time a tick is weighed against the other way's last one; the run
 * goes on the quicker way, trying the other again now and then. A burst's
 * first ticks are left out of its time (helpers idle for a while wake
 * slowly), and the rest are timed as one span: a worker's clock may count
 * whole milliseconds only. Either way gives the same positions.
 */
export async function simulateShared(
  sim: Simulation,
  helpers: readonly ShareHelper[] | TeamTicks,
  now: () => number = () => performance.now(),
): Promise<Float64Array> {
  const team = "tick" in helpers ? helpers : null;
  const messaged = team ? [] : (helpers as readonly ShareHelper[]);
  const sharing = team ? team.size : messaged.length;
  const n = sim.r.length;
  const charge = +sim.charge;
  const parts = sharing + 1;
  const bound = (k: number) => Math.round((k * n) / parts);
  const own = new ShareWork();
  const steps = simulationSteps(sim);
  // Each way's time a tick in its last burst; this burst's ticks and when its warm-up ended; how long
  // the quicker way has gone on.
  const took = { alone: Infinity, shared: Infinity };
  let way: keyof typeof took = "alone";
  let ticks = 0;
  let warm = 0;
  let kept = 0;
  let step = steps.next();
  while (!step.done) {
    if (way === "alone" || sharing === 0) step = steps.next(false);
    else if (team) step = steps.next(team.tick(step.value));
    else step = await sharedTick(step.value);
    const at = now();
    if (++ticks === warmUp) warm = at;
    if (ticks < burst) continue;
    took[way] = (at - warm) / (burst - warmUp);
    ticks = 0;
    const quicker = took.shared < took.alone ? "shared" : "alone";
    const other = quicker === "shared" ? "alone" : "shared";
    if (took[other] === Infinity || (way === quicker && ++kept >= keepFor)) {
      way = other;
      kept = 0;
    } else if (way !== quicker) {
      way = quicker;
      kept = 0;
    }
  }
  return step.value;

  async function sharedTick({ x, y, vx, vy, alpha }: ManyBodyStep) {
    const request = (k: number): ShareRequest => ({
      n,
      charge,
      x,
      y,
      vx: vx.slice(bound(k), bound(k + 1)),
      vy: vy.slice(bound(k), bound(k + 1)),
      from: bound(k),
      to: bound(k + 1),
      alpha,
    });
    const asked = messaged.map((helper, k) => helper.run(request(k + 1)));
    const answers = [own.answer(request(0)), ...(await Promise.all(asked))];
    // The pull needs the jiggle: the tick is done in order, here.
    if (answers.some((a) => "jiggled" in a)) return steps.next(false);
    answers.forEach((a, k) => {
      if ("jiggled" in a) return;
      vx.set(a.vx, bound(k));
      vy.set(a.vy, bound(k));
    });
    return steps.next(true);
  }
}
