// The worker that holds the connection map's graph work (graphModel.ts): one
// per open map page, answering its requests in the order they come.

import { answerJobs } from "../../../workers/jobWorker";
import { GraphModel, transferablesOf, type GraphAnswer, type GraphRequest } from "./graphModel";

export interface GraphWorkerRequest {
  id: number;
  request: GraphRequest;
}

export interface GraphWorkerAnswer {
  id: number;
  answer?: GraphAnswer;
  error?: string;
}

const model = new GraphModel();

answerJobs<GraphWorkerRequest, GraphWorkerAnswer>(({ request }) => {
  const answer = model.handle(request);
  return { answer: { answer }, transfer: transferablesOf(answer) };
});
