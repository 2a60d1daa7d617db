// A helper of the layout worker: works out ranges of the many-body force
// (forceShare.ts), one request at a time, answering with the range's
// velocities transferred.

import { ShareWork, type ShareAnswer, type ShareRequest } from "./forceShare";
import { serveTeam, type TeamPlace } from "./forceTeam";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ShareRequest | { team: TeamPlace }>) => void) | null;
  postMessage(message: ShareAnswer | { error: string } | { joined: true }, transfer: Transferable[]): void;
};

const work = new ShareWork();

scope.onmessage = ({ data }) => {
  // A run's team: the helper says it has its place, then works the run's ticks through the shared memory.
  if ("team" in data) {
    scope.postMessage({ joined: true }, []);
    return serveTeam(data.team);
  }
  try {
    const answer = work.answer(data);
    scope.postMessage(answer, "jiggled" in answer ? [] : [answer.vx.buffer, answer.vy.buffer]);
  } catch (error) {
    scope.postMessage({ error: String(error) }, []);
  }
};
