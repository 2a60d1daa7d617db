// The page modules that the shell hosts. The pages, the entry and tag pages,
// the share card's dialog and the editor (editor/chapter/editorModule.tsx) are modules
// of their own, each loaded the first time it is shown: the start screen needs
// none of them. The rest belong to
// the main module.

import { lazy } from "react";
import { modulePage } from "./modulePage";
import type { EntityPageProps } from "../editor/entity/EntityPage";

export const SearchPanel = lazy(() => import("../editor/search/SearchPanel"));
export const ContentVersionPanel = lazy(() => import("../editor/history/ContentVersionPanel"));
export const WritingStatsPage = lazy(() => import("../insights/stats/WritingStatsPage"));
const mapPage = modulePage(() => import("../insights/map/ConnectionMapPage"));
export const ConnectionMapPage = mapPage.Page;
/** Loads the connection map's module ahead (it is small), so that opening the map makes its page at once. */
export const preloadMapPage = mapPage.preload;
export const WelcomePanel = lazy(() => import("../insights/overview/WelcomePanel"));
export const SettingsPage = lazy(() => import("./SettingsPage"));
export const HelpPage = lazy(() => import("./HelpPage"));
export const PublishPage = lazy(() => import("../publish/workspace/PublishPage"));
export const PublishSidebar = lazy(() => import("../publish/workspace/PublishSidebar"));

const entityPage = modulePage<EntityPageProps>(() =>
  import("../editor/entity/EntityPage").then((m) => ({ default: m.EntityPage })),
);
export const EntityPage = entityPage.Page;
/** Loads the entry page's module ahead (it is small), so that the first entry chosen is made at once. */
export const preloadEntityPage = entityPage.preload;
export const TagPage = lazy(() => import("../editor/tags/TagPage").then((m) => ({ default: m.TagPage })));
export const ShareCardModal = lazy(() =>
  import("../share/ShareCardModal").then((m) => ({ default: m.ShareCardModal })),
);

export { preloadEditor } from "../editor/chapter/editorModule";
export type { ShareCardContent } from "../share/shareCard";
export { publishUiStore } from "../publish/workspace/publishUiStore";
export { Onboarding } from "./Onboarding";
export { UpdateNotice } from "./UpdateNotice";
