import { useRef, useState } from "react";
import { ArrowLeft, ArrowRight } from "lucide-react";
import { useMessages } from "../i18n";
import { useDialogFocus } from "../ui/focusTrap";
import { createPreferencesHandle, readPreference } from "../store/preferences";
import "./shellPages.css";

export type { OnboardingStep } from "../i18n/sections/onboarding";

const prefs = createPreferencesHandle();

/** Whether the first-run tour has been finished or skipped. */
export async function getOnboardingSeen(): Promise<boolean> {
  return (await readPreference(prefs, "onboardingSeen")) === true;
}

export async function setOnboardingSeen(seen: boolean): Promise<void> {
  await prefs.set("onboardingSeen", seen);
  await prefs.save();
}

export interface OnboardingProps {
  soundEnabled: boolean;
  onToggleSound(): void;
  onFinish(): void;
}

/** The first-run tour: one card per step over the shell, left only by skipping or finishing. */
export function Onboarding({ soundEnabled, onToggleSound, onFinish }: OnboardingProps) {
  const t = useMessages();
  const steps = t.onboarding.steps;
  const [index, setIndex] = useState(0);
  const step = steps[index];
  const last = index === steps.length - 1;
  const card = useRef<HTMLDivElement>(null);
  useDialogFocus(card);

  return (
    <div className="onboarding-overlay">
      <div
        ref={card}
        className="onboarding-card"
        role="dialog"
        aria-modal="true"
        aria-labelledby="onboarding-title"
        tabIndex={-1}
      >
        <div className="onboarding-step" key={step.id}>
          <div className="onboarding-eyebrow">{t.onboarding.stepCounter(index + 1, steps.length)}</div>
          <h2 className="onboarding-title" id="onboarding-title">
            {step.title}
          </h2>
          <p className="onboarding-body">{step.body}</p>
          {step.id === "sound" && (
            <label className="onboarding-sound-row">
              <span>{soundEnabled ? t.onboarding.soundsOn : t.onboarding.soundsOff}</span>
              <button
                type="button"
                role="switch"
                aria-checked={soundEnabled}
                className={soundEnabled ? "theme-toggle on" : "theme-toggle"}
                aria-label={t.onboarding.toggleSounds}
                onClick={onToggleSound}
              >
                <span className="theme-toggle-thumb" />
              </button>
            </label>
          )}
        </div>
        <div className="onboarding-footer">
          {index === 0 ? (
            <button type="button" className="onboarding-skip" onClick={onFinish}>
              {t.onboarding.skip}
            </button>
          ) : (
            <button type="button" className="form-button-secondary" onClick={() => setIndex((i) => Math.max(0, i - 1))}>
              <ArrowLeft size={13} aria-hidden />
              {t.onboarding.back}
            </button>
          )}
          <div className="onboarding-controls">
            <div className="onboarding-dots">
              {steps.map((s, i) => (
                <span key={s.id} className={i === index ? "onboarding-dot active" : "onboarding-dot"} />
              ))}
            </div>
            <button
              type="button"
              className="form-button-primary"
              onClick={last ? onFinish : () => setIndex((i) => Math.min(steps.length - 1, i + 1))}
            >
              {last ? (
                t.onboarding.finish
              ) : (
                <>
                  {t.onboarding.next}
                  <ArrowRight size={13} aria-hidden />
                </>
              )}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
