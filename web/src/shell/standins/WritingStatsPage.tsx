// Stand-in for the writing statistics page.

import { useEffect } from "react";
import { useMessages } from "../../i18n";
import { worldWordCount } from "../../store/doc";
import { kestrelStore } from "../../store/kestrelStore";

export function WritingStatsPage() {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  useEffect(() => kestrelStore.getState().recordWritingProgress(), []);
  if (!world) return null;
  return (
    <div className="stats-page">
      <p>{t.common.words(world.writingStats?.lastKnownTotal ?? worldWordCount(world))}</p>
    </div>
  );
}

export default WritingStatsPage;
