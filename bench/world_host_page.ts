// Loaded into the real program's page by world_host_bench.mjs: exposes the
// world store and file operations, and the large-world generator, to the
// WebDriver session. Every file operation goes through the real host.

import { getHost } from "../web/src/host";
import { bodyParts, bodyRequest, createNativeHost, fetchRoad } from "../web/src/host/native";
import * as store from "../web/src/store";
import { encodeWorldOffThread, setWorldEncoderUrl } from "../web/src/store/file/worldEncoder";
import { editOneParagraph, generateWorld } from "./world_generate";

(globalThis as unknown as Record<string, unknown>).__worldBench = {
  ...store,
  getHost,
  bodyParts,
  bodyRequest,
  createNativeHost,
  fetchRoad,
  generateWorld,
  editOneParagraph,
  encodeWorldOffThread,
  setWorldEncoderUrl,
};
