// The publish rail in the sidebar: the four sections as steps, the presets,
// what the file will hold and what is still missing.

import { Check } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";
import { useMessages } from "../../i18n";
import { useSidebarNavigation } from "../../ui/pageFocus";
import { kestrelStore } from "../../store/kestrelStore";
import { getPublishSettings } from "../settings";
import {
  computePublishSummary,
  getPublishSectionStates,
  validatePublication,
  type PublishSectionState,
} from "../summary";
import { applyPreset, readinessNote, saveAsPreset } from "./presets";
import { publishUiStore, type PublishSection } from "./publishUiStore";
import "./publish.css";

export interface PublishRailProps {
  states: readonly PublishSectionState[];
  active: PublishSection;
  onSelect(section: PublishSection): void;
  children?: ReactNode;
  hint: string;
}

export function PublishRail({ states, active, onSelect, children, hint }: PublishRailProps) {
  const t = useMessages();
  return (
    <nav className="publish-rail" aria-label={t.publish.railTitle}>
      <span className="publish-rail-title">{t.publish.railTitle}</span>
      <ul className="publish-rail-list">
        {states.map((state, index) => {
          const isActive = state.section === active;
          return (
            <li key={state.section}>
              <button
                type="button"
                className={isActive ? "publish-rail-item active" : "publish-rail-item"}
                aria-current={isActive ? "step" : undefined}
                onClick={() => onSelect(state.section)}
              >
                <span className={state.done ? "publish-rail-badge done" : "publish-rail-badge"}>
                  {state.done ? <Check size={10} strokeWidth={3} /> : index + 1}
                </span>
                <span className="publish-rail-name">{t.publish.sectionName[state.section]}</span>
                {state.counter && <span className="publish-rail-counter">{state.counter}</span>}
              </button>
            </li>
          );
        })}
      </ul>
      {children}
      <div className="publish-rail-spacer" />
      <p className="publish-rail-hint">{hint}</p>
    </nav>
  );
}

function PresetNameInput({ draft }: { draft: string }) {
  const t = useMessages();
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const ui = publishUiStore.getState;
  const save = () => {
    const world = kestrelStore.getState().kestrel;
    if (!world) return;
    const next = saveAsPreset(getPublishSettings(world), ui().presetDraft ?? "");
    if (!next) return;
    kestrelStore.getState().setPublishSettings(next);
    ui().setPresetDraft(null);
  };
  return (
    <input
      ref={input}
      type="text"
      className="publish-input"
      value={draft}
      placeholder={t.publish.savePresetPrompt}
      onChange={(e) => ui().setPresetDraft(e.currentTarget.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") save();
        else if (e.key === "Escape") ui().setPresetDraft(null);
      }}
      onBlur={() => ui().setPresetDraft(null)}
    />
  );
}

export function PublishSidebar() {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  const setPublishSettings = kestrelStore((s) => s.setPublishSettings);
  const section = publishUiStore((s) => s.section);
  const setSection = publishUiStore((s) => s.setSection);
  const presetDraft = publishUiStore((s) => s.presetDraft);
  const setPresetDraft = publishUiStore((s) => s.setPresetDraft);
  const away = useSidebarNavigation();
  if (!world) return null;

  const settings = getPublishSettings(world);
  const summary = computePublishSummary(world, settings);
  const checks = validatePublication(world, settings);
  const hint =
    section === "metadata"
      ? t.publish.metadataHint
      : section === "content"
        ? t.publish.contentHint
        : t.publish.presetHint;

  return (
    <PublishRail
      states={getPublishSectionStates(world, settings)}
      active={section}
      onSelect={(chosen) => away(() => setSection(chosen))()}
      hint={hint}
    >
      <div className="publish-rail-block">
        <span className="publish-rail-title">{t.publish.presets}</span>
        {(settings.presets ?? []).map((preset) => (
          <button
            key={preset.id}
            type="button"
            className={preset.id === settings.activePresetId ? "publish-preset active" : "publish-preset"}
            onClick={() => {
              const next = applyPreset(settings, preset.id);
              if (next) setPublishSettings(next);
            }}
          >
            {preset.name}
          </button>
        ))}
        {presetDraft === null ? (
          <button type="button" className="publish-preset add" onClick={() => setPresetDraft("")}>
            {t.publish.savePreset}
          </button>
        ) : (
          <PresetNameInput draft={presetDraft} />
        )}
      </div>
      <div className="publish-rail-block">
        <span className="publish-rail-title">{t.publish.inThisFile}</span>
        <span className="publish-rail-fact">
          {t.common.chapters(summary.includedChapters)} · {t.common.words(summary.words)}
        </span>
        <span className="publish-rail-fact">{t.publish.pagesFrontMatter(summary.frontMatterPages)}</span>
        <span className="publish-rail-fact">{t.publish.glossaryCount(summary.glossaryEntries)}</span>
        <span className="publish-rail-fact">{t.publish.printedPages(summary.printedPages)}</span>
      </div>
      <div className="publish-rail-status">
        <span className="publish-rail-status-title">{t.publish.readyTitle}</span>
        <span className="publish-rail-status-note">
          {readinessNote(t, checks, summary.includedChapters, summary.totalChapters)}
        </span>
      </div>
    </PublishRail>
  );
}

export default PublishSidebar;
