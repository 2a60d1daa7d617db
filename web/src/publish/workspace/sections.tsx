// Which centre form and side panel each publish section shows.

import { PublishCoverPanel } from "./CoverPanel";
import { PublishCoverSection } from "./CoverSection";
import { PublishContentPanel } from "./ContentPanel";
import { PublishContentSection } from "./ContentSection";
import { PublishFormatPanel } from "./FormatPanel";
import { PublishFormatSection } from "./FormatSection";
import { PublishMetadataPanel } from "./MetadataPanel";
import { PublishMetadataSection } from "./MetadataSection";
import type { SectionComponents } from "./PublishPage";
import type { PublishSection } from "./publishUiStore";

export const sectionComponents: Record<PublishSection, SectionComponents> = {
  metadata: { Centre: PublishMetadataSection, Panel: PublishMetadataPanel },
  cover: { Centre: PublishCoverSection, Panel: PublishCoverPanel },
  content: { Centre: PublishContentSection, Panel: PublishContentPanel },
  format: { Centre: PublishFormatSection, Panel: PublishFormatPanel },
};
