// The page modules that the shell hosts. The pages, the entry and tag pages,
// the share card's dialog and the editor (editor/chapter/editorModule.tsx) are
// modules of their own, each loaded the first time it is shown (modulePage.tsx:
// nothing in its place until its module is there, then made in an ordinary
// render): the start screen needs none of them. The rest belong to the main
// module.

import type { ComponentProps } from "react";
import { modulePage } from "./modulePage";
import type { EntityPage as EntityPageType } from "../editor/entity/EntityPage";
import type { TagPage as TagPageType } from "../editor/tags/TagPage";
import type { ShareCardModal as ShareCardModalType } from "../share/ShareCardModal";

export const SearchPanel = modulePage(() => import("../editor/search/SearchPanel")).Page;
export const ContentVersionPanel = modulePage(() => import("../editor/history/ContentVersionPanel")).Page;
export const WritingStatsPage = modulePage(() => import("../insights/stats/WritingStatsPage")).Page;
const mapPage = modulePage(() => import("../insights/map/ConnectionMapPage"));
export const ConnectionMapPage = mapPage.Page;
/** Loads the connection map's module ahead (it is small), so that opening the map makes its page at once. */
export const preloadMapPage = mapPage.preload;
export const WelcomePanel = modulePage(() => import("../insights/overview/WelcomePanel")).Page;
export const SettingsPage = modulePage(() => import("./SettingsPage")).Page;
export const HelpPage = modulePage(() => import("./HelpPage")).Page;
export const PublishPage = modulePage(() => import("../publish/workspace/PublishPage")).Page;
export const PublishSidebar = modulePage(() => import("../publish/workspace/PublishSidebar")).Page;

const entityPage = modulePage<ComponentProps<typeof EntityPageType>>(() =>
  import("../editor/entity/EntityPage").then((m) => ({ default: m.EntityPage })),
);
export const EntityPage = entityPage.Page;
/** Loads the entry page's module ahead (it is small), so that the first entry chosen is made at once. */
export const preloadEntityPage = entityPage.preload;
export const TagPage = modulePage<ComponentProps<typeof TagPageType>>(() =>
  import("../editor/tags/TagPage").then((m) => ({ default: m.TagPage })),
).Page;
export const ShareCardModal = modulePage<ComponentProps<typeof ShareCardModalType>>(() =>
  import("../share/ShareCardModal").then((m) => ({ default: m.ShareCardModal })),
).Page;

export { preloadEditor } from "../editor/chapter/editorModule";
export type { ShareCardContent } from "../share/shareCard";
export { publishUiStore } from "../publish/workspace/publishUiStore";
export { Onboarding } from "./Onboarding";
export { UpdateNotice } from "./UpdateNotice";
