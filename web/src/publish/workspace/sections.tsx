// Which centre form and side panel each publish section shows.

import type { PublishSectionProps, SectionComponents } from "./PublishPage";
import type { PublishSection } from "./publishUiStore";

function Empty(_: PublishSectionProps) {
  return null;
}

export const sectionComponents: Record<PublishSection, SectionComponents> = {
  metadata: { Centre: Empty, Panel: Empty },
  cover: { Centre: Empty, Panel: Empty },
  content: { Centre: Empty, Panel: Empty },
  format: { Centre: Empty, Panel: Empty },
};
