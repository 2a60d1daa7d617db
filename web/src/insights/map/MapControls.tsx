// The connection map's controls under the drawing: the focus view's depth,
// the co-mention layer, the categories shown and the zoom.

import type { CSSProperties } from "react";
import { useMessages } from "../../i18n";
import type { Category } from "../../store/records";
import type { MapMode } from "./layout/layout";

export interface MapControlsProps {
  mode: MapMode;
  depth: 1 | 2;
  onDepth(depth: 1 | 2): void;
  showCoMentions: boolean;
  onToggleCoMentions(): void;
  /** How many co-mention pairs the world has. */
  pairCount: number;
  categories: readonly Category[];
  hiddenCategoryIds: ReadonlySet<string>;
  onToggleCategory(id: string): void;
  onZoomIn(): void;
  onZoomOut(): void;
}

export function MapControls({
  mode,
  depth,
  onDepth,
  showCoMentions,
  onToggleCoMentions,
  pairCount,
  categories,
  hiddenCategoryIds,
  onToggleCategory,
  onZoomIn,
  onZoomOut,
}: MapControlsProps) {
  const t = useMessages();
  const shownCategories = categories.filter((c) => !hiddenCategoryIds.has(c.id)).length;
  return (
    <footer className="map-controls">
      {mode === "focus" && (
        <div className="map-control">
          <span className="map-control-label">{t.map.depth}</span>
          {([1, 2] as const).map((d) => (
            <button
              key={d}
              type="button"
              className={d === depth ? "map-chip active" : "map-chip"}
              aria-pressed={d === depth}
              onClick={() => onDepth(d)}
            >
              {d}
            </button>
          ))}
        </div>
      )}
      {mode !== "chapters" && (
        <button
          type="button"
          className={showCoMentions ? "map-chip wide active" : "map-chip wide"}
          aria-pressed={showCoMentions}
          onClick={() => onToggleCoMentions()}
        >
          {t.map.mentionsLayer(pairCount)}
        </button>
      )}
      <div className="map-control map-categories">
        <span className="map-control-label">{t.map.categories(shownCategories, categories.length)}</span>
        {categories.map((c) => {
          const off = hiddenCategoryIds.has(c.id);
          return (
            <button
              key={c.id}
              type="button"
              className={off ? "map-cat off" : "map-cat"}
              aria-pressed={!off}
              title={c.name}
              style={{ "--cat-color": c.color } as CSSProperties}
              onClick={() => onToggleCategory(c.id)}
            >
              <span className="map-cat-dot" />
              {c.name}
            </button>
          );
        })}
      </div>
      <div className="map-control map-zoom">
        <button type="button" className="map-chip" aria-label={t.map.zoomOut} title={t.map.zoomOut} onClick={onZoomOut}>
          {"\u2212"}
        </button>
        <button type="button" className="map-chip" aria-label={t.map.zoomIn} title={t.map.zoomIn} onClick={onZoomIn}>
          +
        </button>
      </div>
    </footer>
  );
}
