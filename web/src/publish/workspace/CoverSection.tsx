// The cover stage: the proportion, the automatic cover, text layers dragged
// over a 300-pixel preview, the store thumbnail and the title's contrast.

import { useCallback, useRef, useState, type PointerEvent } from "react";
import { useMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import type { World } from "../../store/records";
import {
  clampLayerPosition,
  coverRatios,
  defaultCoverDesign,
  getCoverDesign,
  getCoverRatio,
  type CoverDesign,
} from "../cover/cover";
import { titleContrastVerdict } from "./contrast";
import { PublishSegmented } from "./controls";
import { CoverPreview } from "./CoverPreview";
import type { PublishSectionProps } from "./PublishPage";
import { publishUiStore } from "./publishUiStore";

export const coverStageWidth = 300;
export const coverThumbnailWidth = 86;

/** The open world's cover design (the default one while none is stored) and `setCover`. */
export function useCoverDesign(world: World): { design: CoverDesign; setCover(design: CoverDesign): void } {
  const setCover = kestrelStore((s) => s.setCover);
  return { design: getCoverDesign(world), setCover };
}

/** The design with one layer's fields replaced. */
export function patchLayer(design: CoverDesign, id: string, patch: Partial<CoverDesign["texts"][number]>): CoverDesign {
  return { ...design, texts: design.texts.map((layer) => (layer.id === id ? { ...layer, ...patch } : layer)) };
}

export function PublishCoverSection({ kestrel }: PublishSectionProps) {
  const t = useMessages();
  const { design, setCover } = useCoverDesign(kestrel);
  const selectedLayer = publishUiStore((s) => s.selectedLayer);
  const [showGuides, setShowGuides] = useState(false);
  const stage = useRef<HTMLDivElement>(null);
  const verdict = titleContrastVerdict(design);

  const startDrag = useCallback((event: PointerEvent<HTMLDivElement>, layerId: string) => {
    event.preventDefault();
    publishUiStore.getState().setSelectedLayer(layerId);
    const element = stage.current;
    if (!element) return;
    const rect = element.getBoundingClientRect();
    setShowGuides(event.altKey);
    const move = (e: globalThis.PointerEvent) => {
      setShowGuides(e.altKey);
      const { x, y } = clampLayerPosition((e.clientX - rect.left) / rect.width, (e.clientY - rect.top) / rect.height);
      const world = kestrelStore.getState().kestrel;
      if (!world) return;
      kestrelStore.getState().setCover(patchLayer(getCoverDesign(world), layerId, { x, y }));
    };
    const up = () => {
      setShowGuides(false);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  }, []);

  return (
    <div className="publish-cover">
      <div className="publish-cover-toolbar">
        <PublishSegmented
          ariaLabel={t.cover.ratio}
          value={getCoverRatio(design)}
          options={coverRatios.map((r) => ({
            value: r.value,
            label: t.cover.ratioName[r.labelKey],
            title: t.cover.ratioHint[r.labelKey],
          }))}
          onChange={(ratio) => setCover({ ...design, ratio })}
        />
        <span className="publish-cover-toolbar-spacer" />
        <span className="publish-hint">{t.publish.dragHint}</span>
        <button type="button" className="form-button-secondary" onClick={() => setCover(defaultCoverDesign())}>
          {t.publish.autoCover}
        </button>
      </div>
      <div className="publish-cover-stage">
        <CoverPreview
          design={design}
          kestrel={kestrel}
          width={coverStageWidth}
          selectedId={selectedLayer}
          showGuides={showGuides}
          onPointerDownText={startDrag}
          stageRef={stage}
        />
        <div className="publish-cover-aside">
          <span className="publish-panel-label">{t.publish.storeThumbnail}</span>
          <CoverPreview design={design} kestrel={kestrel} width={coverThumbnailWidth} className="flat" />
          <span className="publish-hint">{t.publish.storeThumbnailHint}</span>
          <div className="publish-panel-divider" />
          <span className="publish-hint">
            {t.publish.contrastLabel}{" "}
            <b className={`publish-contrast-${verdict}`}>
              {verdict === "pass"
                ? t.publish.contrastPass
                : verdict === "fail"
                  ? t.publish.contrastFail
                  : t.publish.contrastUnknown}
            </b>
          </span>
        </div>
      </div>
    </div>
  );
}
