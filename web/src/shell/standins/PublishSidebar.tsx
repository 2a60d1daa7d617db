// Stand-in for the publish rail.

import { useMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { publishUiStore, type PublishSection } from "./publishUiStore";

const sections: PublishSection[] = ["metadata", "cover", "content", "format"];

export function PublishSidebar() {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  const section = publishUiStore((s) => s.section);
  if (!world) return null;
  return (
    <nav className="publish-rail">
      {sections.map((s) => (
        <button key={s} type="button" className={s === section ? "active" : undefined} onClick={() => publishUiStore.getState().setSection(s)}>
          {s}
        </button>
      ))}
      <p>{t.common.chapters(world.chapters.length)}</p>
    </nav>
  );
}

export default PublishSidebar;
