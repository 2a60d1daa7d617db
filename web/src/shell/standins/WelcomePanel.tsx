// Stand-in for the overview page.

import { useMessages } from "../../i18n";
import { worldWordCount } from "../../store/doc";
import { kestrelStore } from "../../store/kestrelStore";

export function WelcomePanel() {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  if (!world) return null;
  return (
    <div className="welcome-panel">
      <h1>{world.name}</h1>
      <p>
        {t.common.chapters(world.chapters.length)} · {t.common.words(worldWordCount(world))}
      </p>
    </div>
  );
}

export default WelcomePanel;
