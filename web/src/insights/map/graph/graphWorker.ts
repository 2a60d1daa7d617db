// The worker that holds the connection map's graph work (graphModel.ts): one
// per open map page, answering its requests in the order they come.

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

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<GraphWorkerRequest>) => void) | null;
  postMessage(message: GraphWorkerAnswer, transfer: Transferable[]): void;
};

const model = new GraphModel();

scope.onmessage = ({ data }) => {
  try {
    const answer = model.handle(data.request);
    scope.postMessage({ id: data.id, answer }, transferablesOf(answer));
  } catch (error) {
    scope.postMessage({ id: data.id, error: String(error) }, []);
  }
};
