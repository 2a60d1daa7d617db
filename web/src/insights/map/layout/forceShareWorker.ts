// A helper of the layout worker: works out ranges of the many-body force
// (forceShare.ts), one request at a time, answering with the range's
// velocities transferred.

import { ShareWork, type ShareAnswer, type ShareRequest } from "./forceShare";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ShareRequest>) => void) | null;
  postMessage(message: ShareAnswer | { error: string }, transfer: Transferable[]): void;
};

const work = new ShareWork();

scope.onmessage = ({ data }) => {
  try {
    const answer = work.answer(data);
    scope.postMessage(answer, "jiggled" in answer ? [] : [answer.vx.buffer, answer.vy.buffer]);
  } catch (error) {
    scope.postMessage({ error: String(error) }, []);
  }
};
