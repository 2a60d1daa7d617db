// The shell's chrome: start screen, top bar, sidebar, category form, the
// project commands with their keyboard shortcuts, and the stylesheet.

import "../../styles/index.css";

export { StartScreen } from "./StartScreen";
export { TopBar, type TopBarProps } from "./TopBar";
export { Sidebar, type SidebarProps } from "./sidebar/Sidebar";
export { CategoryForm, type CategoryFormProps } from "./CategoryForm";
export { categoryColors, defaultCategoryColor } from "./categoryColors";
export { useCollapsedSections } from "./collapsedSections";
export {
  createProjectCommands,
  useProjectCommands,
  type ProjectCommandContext,
  type ProjectCommands,
} from "./projectCommands";
export { installShortcuts, useShortcuts, shortcutTable } from "./shortcuts";
export { bookExports, type BookExports } from "../../publish/bookExports";
