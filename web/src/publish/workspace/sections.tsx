// Which centre form and side panel each publish section shows.

import { PublishContentPanel } from "./ContentPanel";
import { PublishContentSection } from "./ContentSection";
import { PublishFormatPanel } from "./FormatPanel";
import { PublishFormatSection } from "./FormatSection";
import { PublishMetadataPanel } from "./MetadataPanel";
import { PublishMetadataSection } from "./MetadataSection";
import type { PublishSectionProps, SectionComponents } from "./PublishPage";
import type { PublishSection } from "./publishUiStore";

function Empty(_: PublishSectionProps) {
  return null;
}

export const sectionComponents: Record<PublishSection, SectionComponents> = {
  metadata: { Centre: PublishMetadataSection, Panel: PublishMetadataPanel },
  cover: { Centre: Empty, Panel: Empty },
  content: { Centre: PublishContentSection, Panel: PublishContentPanel },
  format: { Centre: PublishFormatSection, Panel: PublishFormatPanel },
};
