// Stand-in for the connection map.

import { kestrelStore } from "../../store/kestrelStore";
import { navigationStore } from "../../store/navigationStore";

export function ConnectionMapPage() {
  const world = kestrelStore((s) => s.kestrel);
  if (!world) return null;
  return (
    <div className="map-page">
      <ul>
        {world.entities.map((e) => (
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

export default ConnectionMapPage;
