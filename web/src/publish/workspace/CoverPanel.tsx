// The cover layers panel: the list of text layers, the selected layer's
// inspector and the background.

import { Image, Trash, X } from "lucide-react";
import { useState } from "react";
import { useMessages } from "../../i18n";
import {
  getCoverLayerText,
  isLinkedLayer,
  newCoverLayer,
  type CoverAlign,
  type CoverFrame,
  type CoverLayerId,
  type CoverText,
} from "../cover/cover";
import { publishFonts } from "../settings";
import { PublishSegmented, PublishTextInput } from "./controls";
import { patchLayer, useCoverDesign } from "./CoverSection";
import { importCoverImage } from "./imageImport";
import type { PublishSectionProps } from "./PublishPage";
import { publishUiStore } from "./publishUiStore";

export const coverLayerKinds: readonly CoverLayerId[] = ["title", "subtitle", "series", "author", "custom"];
export const coverTextSwatches = ["#fdf8ef", "#e2d6b8", "#2b2620", "#c98a54"] as const;
export const coverBackgroundSwatches = ["oklch(32% .04 60)", "#2b2620", "#e2d6b8"] as const;
const frames: readonly CoverFrame[] = ["thin", "double", "none"];
const aligns: readonly CoverAlign[] = ["left", "center", "right"];

/** Whether a layer shows the metadata's text rather than its own. */
export function showsMetadata(layer: CoverText): boolean {
  return isLinkedLayer(layer.id) && layer.unlinked !== true;
}

export function PublishCoverPanel({ kestrel }: PublishSectionProps) {
  const t = useMessages();
  const { design, setCover } = useCoverDesign(kestrel);
  const selectedLayer = publishUiStore((s) => s.selectedLayer);
  const setSelectedLayer = publishUiStore((s) => s.setSelectedLayer);
  const [coverImageImporting, setCoverImageImporting] = useState(false);
  const kindName = (id: string) => t.cover.textName[id as CoverLayerId] ?? id;
  const missing = coverLayerKinds.filter((kind) => !design.texts.some((layer) => layer.id === kind));
  const current = design.texts.find((layer) => layer.id === selectedLayer) ?? design.texts[0];
  const patch = (fields: Partial<CoverText>) => current && setCover(patchLayer(design, current.id, fields));

  const chooseImage = async () => {
    setCoverImageImporting(true);
    try {
      const dataUrl = await importCoverImage();
      if (dataUrl) setCover({ ...design, background: { kind: "image", dataUrl } });
    } catch {
      // A file that cannot be read changes nothing.
    } finally {
      setCoverImageImporting(false);
    }
  };

  return (
    <>
      <div className="publish-panel-header">
        <span className="publish-panel-label">{t.publish.coverLayers}</span>
        {missing.length > 0 && (
          <select
            className="publish-add-select"
            aria-label={t.publish.addLayer}
            value=""
            onChange={(e) => {
              const kind = e.currentTarget.value as CoverLayerId;
              if (!kind) return;
              setCover({ ...design, texts: [...design.texts, newCoverLayer(kind)] });
              setSelectedLayer(kind);
            }}
          >
            <option value="">{t.publish.addLayer}</option>
            {missing.map((kind) => (
              <option key={kind} value={kind}>
                {t.cover.textName[kind]}
              </option>
            ))}
          </select>
        )}
      </div>
      <ul className="publish-layer-list">
        {design.texts.length === 0 && <li className="publish-layer-empty">{t.publish.noLayers}</li>}
        {design.texts.map((layer) => {
          const linked = showsMetadata(layer);
          const name = linked ? kindName(layer.id) : getCoverLayerText(layer, kestrel) || kindName(layer.id);
          return (
            <li key={layer.id} className={layer.id === selectedLayer ? "active" : undefined}>
              <button type="button" className="publish-layer" onClick={() => setSelectedLayer(layer.id)}>
                <span className="publish-layer-name">{name}</span>
                <span className="publish-layer-origin">
                  {linked ? t.publish.layerFromMetadata : t.publish.layerFree}
                </span>
              </button>
              <input
                type="checkbox"
                className="publish-layer-visible"
                aria-label={`${t.cover.show}: ${kindName(layer.id)}`}
                checked={layer.visible}
                onChange={(e) => setCover(patchLayer(design, layer.id, { visible: e.currentTarget.checked }))}
              />
              <button
                type="button"
                className="publish-layer-remove"
                title={t.publish.removeLayer}
                aria-label={`${t.publish.removeLayer}: ${kindName(layer.id)}`}
                onClick={() => {
                  const rest = design.texts.filter((l) => l.id !== layer.id);
                  setCover({ ...design, texts: rest });
                  if (layer.id === selectedLayer && rest.length > 0) setSelectedLayer(rest[0].id);
                }}
              >
                <X size={11} />
              </button>
            </li>
          );
        })}
      </ul>
      {current && (
        <>
          <div className="publish-origin-note">
            {showsMetadata(current) ? (
              <>
                <span>{t.publish.comesFrom(kindName(current.id))}</span>
                <button
                  type="button"
                  className="publish-inline-action"
                  onClick={() => patch({ unlinked: true, text: getCoverLayerText(current, kestrel) })}
                >
                  {t.publish.unlink}
                </button>
              </>
            ) : (
              <>
                <PublishTextInput
                  placeholder={t.cover.customPlaceholder}
                  value={current.text}
                  onChange={(text) => patch({ text })}
                />
                {isLinkedLayer(current.id) && (
                  <button type="button" className="publish-inline-action" onClick={() => patch({ unlinked: false })}>
                    {t.publish.relink}
                  </button>
                )}
              </>
            )}
          </div>
          <p className="publish-hint">{t.publish.unlinkHint}</p>
          <div className="publish-inspector">
            <label className="publish-inspector-row">
              <span>{t.publish.typographyFont}</span>
              <select
                className="publish-input"
                value={current.font ?? "Lora"}
                onChange={(e) => patch({ font: e.currentTarget.value })}
              >
                {publishFonts.map((font) => (
                  <option key={font} value={font}>
                    {font}
                  </option>
                ))}
              </select>
            </label>
            <label className="publish-inspector-row">
              <span>{t.cover.size}</span>
              <input
                type="range"
                min={0.02}
                max={0.16}
                step={0.005}
                value={current.size}
                onChange={(e) => patch({ size: Number(e.currentTarget.value) })}
              />
              <span className="publish-inspector-value">{Math.round(current.size * 1600)}</span>
            </label>
            <div className="publish-inspector-row">
              <span>{t.cover.color}</span>
              <div className="publish-swatches">
                {coverTextSwatches.map((color) => (
                  <button
                    key={color}
                    type="button"
                    className={current.color === color ? "publish-swatch active" : "publish-swatch"}
                    style={{ background: color }}
                    aria-label={color}
                    onClick={() => patch({ color })}
                  />
                ))}
                <input
                  type="color"
                  className="publish-swatch-input"
                  aria-label={t.cover.color}
                  value={current.color.startsWith("#") ? current.color : "#ffffff"}
                  onChange={(e) => patch({ color: e.currentTarget.value })}
                />
              </div>
            </div>
            <div className="publish-inspector-row">
              <span>{t.publish.frameLabel}</span>
              <PublishSegmented
                ariaLabel={t.publish.frameLabel}
                value={current.frame ?? "none"}
                options={frames.map((value) => ({ value, label: t.publish.frameName[value] }))}
                onChange={(frame) => patch({ frame })}
              />
            </div>
            <div className="publish-inspector-row">
              <span>{t.cover.align}</span>
              <PublishSegmented
                ariaLabel={t.cover.align}
                value={current.align}
                options={aligns.map((value) => ({ value, label: t.cover.alignName[value] }))}
                onChange={(align) => patch({ align })}
              />
            </div>
          </div>
        </>
      )}
      <div className="publish-panel-divider" />
      <span className="publish-panel-label">{t.cover.background}</span>
      <div className="publish-background-row">
        {coverBackgroundSwatches.map((color) => (
          <button
            key={color}
            type="button"
            className={
              design.background.kind === "color" && design.background.color === color
                ? "publish-background active"
                : "publish-background"
            }
            style={{ background: color }}
            aria-label={color}
            onClick={() => setCover({ ...design, background: { kind: "color", color } })}
          />
        ))}
        <button
          type="button"
          className="publish-background-image"
          disabled={coverImageImporting}
          onClick={() => void chooseImage()}
        >
          <Image size={12} /> {t.cover.chooseImage}
        </button>
        {design.background.kind === "image" && (
          <button
            type="button"
            className="icon-button"
            aria-label={t.cover.removeImage}
            onClick={() => setCover({ ...design, background: { kind: "color", color: coverBackgroundSwatches[0] } })}
          >
            <Trash size={12} />
          </button>
        )}
      </div>
    </>
  );
}
