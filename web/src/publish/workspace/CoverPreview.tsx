// The cover drawn as page elements at any width, from the same fractions of
// width and height that the exported cover is painted with.

import type { CSSProperties, PointerEvent, Ref } from "react";
import type { World } from "../../store/records";
import { getCoverLayerText, getCoverRatio, layerToPixels, type CoverDesign, type CoverFrame } from "../cover/cover";
import { getFontStack } from "../settings";

export const coverFrameStyles: Readonly<Record<CoverFrame, CSSProperties>> = {
  none: {},
  thin: { border: "0.04em solid currentColor", padding: "0.4em" },
  double: {
    border: "0.04em solid currentColor",
    outline: "0.025em solid currentColor",
    outlineOffset: "0.18em",
    padding: "0.4em",
  },
};

const shiftX = { left: "0", center: "-50%", right: "-100%" } as const;

export interface CoverPreviewProps {
  design: CoverDesign;
  kestrel: World;
  width: number;
  selectedId?: string;
  onPointerDownText?(event: PointerEvent<HTMLDivElement>, layerId: string): void;
  stageRef?: Ref<HTMLDivElement>;
  showGuides?: boolean;
  className?: string;
}

export function CoverPreview({
  design,
  kestrel,
  width,
  selectedId,
  onPointerDownText,
  stageRef,
  showGuides,
  className,
}: CoverPreviewProps) {
  const height = width * getCoverRatio(design);
  const background: CSSProperties =
    design.background.kind === "image"
      ? {
          backgroundImage: `url("${design.background.dataUrl}")`,
          backgroundSize: "cover",
          backgroundPosition: "center",
        }
      : { background: design.background.color };
  let rootClass = "cover-preview";
  if (className) rootClass += ` ${className}`;
  if (showGuides) rootClass += " with-guides";
  return (
    <div ref={stageRef} className={rootClass} style={{ width, height, ...background }}>
      {design.texts.map((layer) => {
        const text = getCoverLayerText(layer, kestrel);
        if (!layer.visible || text.trim() === "") return null;
        const at = layerToPixels(layer, width, height);
        let cls = "cover-text";
        if (layer.id === selectedId) cls += " selected";
        if (onPointerDownText) cls += " draggable";
        const style: CSSProperties = {
          left: at.x,
          top: at.y,
          fontSize: at.fontSize,
          color: layer.color,
          textAlign: layer.align,
          fontFamily: layer.font ? getFontStack(layer.font) : "var(--font-serif)",
          fontWeight: layer.weight ?? 600,
          transform: `translate(${shiftX[layer.align] ?? "-50%"}, -50%)`,
          ...coverFrameStyles[layer.frame ?? "none"],
        };
        return (
          <div
            key={layer.id}
            className={cls}
            style={style}
            onPointerDown={onPointerDownText ? (e) => onPointerDownText(e, layer.id) : undefined}
          >
            {text}
          </div>
        );
      })}
    </div>
  );
}
