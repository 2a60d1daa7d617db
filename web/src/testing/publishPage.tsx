// The publish page as the workspace's component tests draw it.

import { act, render } from "@testing-library/react";
import { kestrelStore } from "../store/kestrelStore";
import type { World } from "../store/records";
import { PublishPage } from "../publish/workspace/PublishPage";

const noop = () => {};

/** Opens the world as from its file (nothing unsaved) and draws the publish page, whose exports do nothing. */
export function showPublishPage(world: World) {
  act(() => kestrelStore.getState().setKestrel(world, null));
  return render(
    <PublishPage
      exporting={false}
      onExport={noop}
      onExportGlossary={noop}
      onExportReviewed={noop}
      onExportEpubAndPdf={noop}
    />,
  );
}
