// Stand-in for the search page: chapters and entries whose name contains the text.

import { useState } from "react";
import { useMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { navigationStore } from "../../store/navigationStore";

export function SearchPanel() {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  const [query, setQuery] = useState("");
  const q = query.trim().toLowerCase();
  const chapters = q && world ? world.chapters.filter((c) => c.title.toLowerCase().includes(q)) : [];
  const entities = q && world ? world.entities.filter((e) => e.name.toLowerCase().includes(q)) : [];
  return (
    <div className="search-page">
      <input className="search-input" type="search" value={query} autoFocus onChange={(e) => setQuery(e.target.value)} />
      <ul className="search-results">
        {chapters.map((c) => (
          <li key={c.id}>
            <button type="button" onClick={() => navigationStore.getState().requestChapter(c.id)}>
              {c.title || t.common.untitled}
            </button>
          </li>
        ))}
        {entities.map((e) => (
          <li key={e.id}>
            <button type="button" onClick={() => navigationStore.getState().requestEntity(e.id)}>
              {e.name}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

export default SearchPanel;
