// The benchmark world and the book the page builds from it, for the peers
// of the publish page's export: the same generator as the other benchmarks,
// and the PdfSpec made by the page's own builder and settings.

import { buildPdfSpec } from "../web/src/publish/pdf/pdfSpec";
import { getPublishSettings } from "../web/src/publish/settings";
import { appPackage } from "../web/src/store/version";
import type { World } from "../web/src/store";

export { generateWorld, withRelations } from "./world_generate";

/** The `build_pdf` arguments the publish page sends for this world. */
export function pdfArguments(world: World): { spec: unknown } {
  return { spec: buildPdfSpec(world, getPublishSettings(world), appPackage.version) };
}
