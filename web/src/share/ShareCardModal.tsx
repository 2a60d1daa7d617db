// The share-card dialog: a live preview, the format and theme, and saving
// the full-size card as a PNG file chosen in the save dialog. A saved card
// is recorded among the world's shared excerpts; the caller counts it.

import { useEffect, useRef, useState } from "react";
import { Download } from "lucide-react";
import { fileDialogTexts, getMessages, useMessages } from "../i18n";
import { kestrelStore } from "../store";
import { sanitizeFileName } from "../store/fileName";
import { errorText, getHost } from "../host";
import { Modal } from "../ui/Modal";
import { bestEffort } from "../ui/bestEffort";
import {
  shareFormatIds,
  shareFormatLabel,
  shareFormats,
  shareRecord,
  shareThemeById,
  shareThemeLabel,
  shareThemes,
  type ShareCardContent,
  type ShareFormatId,
  type ShareTheme,
} from "./shareCard";
import { loadCardFonts, paintShareCard, renderShareCardPreview } from "./sharePainter";
import "./share.css";

export interface ShareCardModalProps {
  content: ShareCardContent;
  onClose(): void;
  /** Called once a card was saved and recorded: the caller counts the share. */
  onShared(): void;
}

export const previewWidth = 270;
/** The name with the characters file systems refuse turned into "_", trimmed; "kestrelon" when nothing is left. */
export function sanitizeCardFileName(name: string): string {
  return sanitizeFileName(name, "kestrelon");
}

function canvasPng(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
}

/** Paints the card at full size, asks for a path and writes the PNG; false when nothing was written. */
export async function saveShareCardPng(
  content: ShareCardContent,
  theme: ShareTheme,
  formatId: ShareFormatId,
  baseName: string,
): Promise<boolean> {
  await loadCardFonts();
  const { width, height } = shareFormats[formatId];
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  if (!ctx) return false;
  paintShareCard(ctx, content, theme, formatId);
  const png = await canvasPng(canvas);
  if (!png) return false;
  const host = getHost();
  const path = await host.dialog.save({
    ...fileDialogTexts("save", getMessages().dialogs.saveImageTitle),
    defaultPath: `${sanitizeCardFileName(baseName)}.png`,
    filters: [{ name: getMessages().share.imageFilter, extensions: ["png"] }],
  });
  if (!path) return false;
  await host.fs.writeFile(path, new Uint8Array(await png.arrayBuffer()));
  return true;
}

export function ShareCardModal({ content, onClose, onShared }: ShareCardModalProps) {
  const t = useMessages();
  const [themeId, setThemeId] = useState<string>(shareThemes[0].id);
  const [formatId, setFormatId] = useState<ShareFormatId>("story");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const theme = shareThemeById(themeId);

  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    el.width = previewWidth;
    void bestEffort(
      "Não foi possível desenhar a prévia do cartão:",
      renderShareCardPreview(el, content, theme, formatId),
    );
  }, [content, theme, formatId]);

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      const name = kestrelStore.getState().kestrel?.name ?? "kestrelon";
      if (await saveShareCardPng(content, theme, formatId, `${name}-card`)) {
        kestrelStore.getState().recordShare(shareRecord(content));
        onShared();
        onClose();
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal title={t.share.title} onClose={onClose}>
      <div className="share-card-layout">
        <div className="share-card-preview">
          <canvas ref={canvas} className="share-card-canvas" width={previewWidth} />
        </div>
        <div className="share-card-controls">
          <span className="form-section-label">{t.share.format}</span>
          <div className="share-option-row">
            {shareFormatIds.map((id) => (
              <button
                key={id}
                type="button"
                className={id === formatId ? "filter-pill active" : "filter-pill"}
                onClick={() => setFormatId(id)}
              >
                {shareFormatLabel(id, t)}
              </button>
            ))}
          </div>
          <span className="form-section-label">{t.share.theme}</span>
          <div className="share-option-row">
            {shareThemes.map((th) => (
              <button
                key={th.id}
                type="button"
                className={th.id === theme.id ? "filter-pill active" : "filter-pill"}
                onClick={() => setThemeId(th.id)}
              >
                <span className="share-theme-dot" style={{ background: th.background, borderColor: th.ornament }} />
                {shareThemeLabel(th.id, t)}
              </button>
            ))}
          </div>
          {error !== null && <p className="placeholder-note">{error}</p>}
          <div className="form-actions">
            <button type="button" className="form-button-secondary" onClick={onClose}>
              {t.common.cancel}
            </button>
            <button type="button" className="form-button-primary" disabled={saving} onClick={() => void save()}>
              <Download size={14} /> {saving ? t.share.saving : t.share.saveImage}
            </button>
          </div>
        </div>
      </div>
    </Modal>
  );
}
