// The worker that works out the version panel's word differences off the
// page's thread: each message is a pair of texts, each answer its segments.

import { changedSegments, type DiffSegment } from "./wordDiff";

export interface DiffRequest {
  id: number;
  olderText: string;
  newerText: string;
}

export interface DiffAnswer {
  id: number;
  segments?: DiffSegment[];
  error?: string;
}

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<DiffRequest>) => void) | null;
  postMessage(message: DiffAnswer): void;
};

scope.onmessage = ({ data }) => {
  try {
    scope.postMessage({ id: data.id, segments: changedSegments(data.olderText, data.newerText) });
  } catch (error) {
    scope.postMessage({ id: data.id, error: String(error) });
  }
};
