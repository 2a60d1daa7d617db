// The worker's side of a job worker: each request, tagged with its id, is
// answered under the same id with what the work gives, or with the error the
// work threw, as `JobAnswer` says. Requests are answered in the order they
// come, one at a time.

import type { JobAnswer } from "./workerRunner";

/** What the work gives for one request: the answer's fields, and the buffers handed over with them. */
export interface Worked<Answer extends JobAnswer> {
  answer: Omit<Answer, "id" | "error">;
  transfer?: Transferable[];
}

/** Answers every request this worker receives with `work`. */
export function answerJobs<Request extends { id: number }, Answer extends JobAnswer>(
  work: (request: Request) => Worked<Answer>,
): void {
  const scope = self as unknown as {
    onmessage: ((event: MessageEvent<Request>) => void) | null;
    postMessage(message: JobAnswer, transfer: Transferable[]): void;
  };
  scope.onmessage = ({ data }) => {
    try {
      const { answer, transfer = [] } = work(data);
      scope.postMessage({ id: data.id, ...answer }, transfer);
    } catch (error) {
      scope.postMessage({ id: data.id, error: String(error) }, []);
    }
  };
}
