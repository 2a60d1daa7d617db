// The worker that works out the version panel's word differences off the
// page's thread: each message is a pair of texts, each answer its segments.

import { answerJobs } from "../../workers/jobWorker";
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

answerJobs<DiffRequest, DiffAnswer>(({ olderText, newerText }) => ({
  answer: { segments: changedSegments(olderText, newerText) },
}));
