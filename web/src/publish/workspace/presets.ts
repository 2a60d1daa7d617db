// Presets of the publish settings and the rail's readiness note.

import type { MessageTable } from "../../i18n";
import { newId } from "../../store/doc";
import type { PublishSettings } from "../../store/records";
import { presetSettings } from "../settings";
import type { PublishCheck } from "../summary";

/** The settings to store when a preset is applied: the preset's own, keeping the list and marking it. */
export function applyPreset(current: PublishSettings, presetId: string): PublishSettings | null {
  const preset = current.presets?.find((p) => p.id === presetId);
  if (!preset) return null;
  return { ...preset.settings, presets: current.presets, activePresetId: preset.id };
}

/** The settings with a new preset of themselves under `name`, or null when the name is blank. */
export function saveAsPreset(current: PublishSettings, name: string): PublishSettings | null {
  const trimmed = name.trim();
  if (!trimmed) return null;
  const preset = { id: newId(), name: trimmed, settings: presetSettings(current) };
  return { ...current, presets: [...(current.presets ?? []), preset], activePresetId: preset.id };
}

/** "Missing: …" with the failed checks, then the count of excluded chapters when there are any. */
export function readinessNote(
  t: MessageTable,
  checks: readonly PublishCheck[],
  included: number,
  total: number,
): string {
  const labels = t.publish.validation as Record<string, string>;
  const missing = checks
    .filter((c) => c.level === "error")
    .map((c) => (labels[c.key] ?? c.key).toLowerCase())
    .join(", ");
  const note = t.publish.readyNote(missing);
  return total > included ? `${note} ${t.publish.excludedNote(total - included)}` : note;
}
