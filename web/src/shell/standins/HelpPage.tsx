// Stand-in for the help page.

import { useMessages } from "../../i18n";

export function HelpPage() {
  const t = useMessages();
  return <div className="help-page">{t.update.checkNote}</div>;
}

export default HelpPage;
