// A job worker's side on a stand-in for its global scope: what it posts back
// for each request it is sent.
import { afterEach, describe, expect, it, vi } from "vitest";
import { answerJobs } from "./jobWorker";

type Halving = { id: number; n: number };
type Halved = { id: number; error?: string; half?: Float64Array };

afterEach(() => vi.unstubAllGlobals());

describe("a job worker", () => {
  it("answers each request under its id, handing over the buffers the work names, and posts the error a request met", () => {
    const posted: [unknown, Transferable[]][] = [];
    const scope: {
      onmessage: ((event: { data: Halving }) => void) | null;
      postMessage(message: unknown, transfer: Transferable[]): void;
    } = {
      onmessage: null,
      postMessage: (message, transfer) => posted.push([message, transfer]),
    };
    vi.stubGlobal("self", scope);
    answerJobs<Halving, Halved>(({ n }) => {
      if (n % 2) throw new RangeError(`${n} is odd`);
      const half = Float64Array.of(n / 2);
      return { answer: { half }, transfer: [half.buffer] };
    });
    scope.onmessage?.({ data: { id: 7, n: 10 } });
    scope.onmessage?.({ data: { id: 8, n: 3 } });
    const [[first, handed], second] = posted;
    expect(first).toEqual({ id: 7, half: Float64Array.of(5) });
    expect(handed).toEqual([(first as Halved).half?.buffer]);
    expect(second).toEqual([{ id: 8, error: "RangeError: 3 is odd" }, []]);
  });
});
