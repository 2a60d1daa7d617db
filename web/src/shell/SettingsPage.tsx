import { useEffect, useRef, useState } from "react";
import { supportedLanguages, useMessages, type Language } from "../i18n";
import { appVersion } from "../store/version";
import { bestEffort } from "../ui/bestEffort";
import { getUpdateCheckEnabled, setUpdateCheckEnabled } from "./update";
import "./shellPages.css";

export interface SettingsToggleProps {
  label: string;
  on: boolean;
  onToggle(): void;
  onLabel: string;
  offLabel: string;
}

/** A switch row; the row is a label around the switch, so a click on its caption flips it too. */
export function SettingsToggle({ label, on, onToggle, onLabel, offLabel }: SettingsToggleProps) {
  return (
    <label className="form-field settings-toggle-row">
      <button
        type="button"
        role="switch"
        aria-checked={on}
        className={on ? "theme-toggle on" : "theme-toggle"}
        aria-label={label}
        onClick={onToggle}
      >
        <span className="theme-toggle-thumb" />
      </button>
      <span className="form-label">
        {label}: {on ? onLabel : offLabel}
      </span>
    </label>
  );
}

export interface SettingsPageProps {
  locale: Language;
  onLocaleChange(locale: Language): void;
  isDark: boolean;
  onToggleTheme(): void;
  soundEnabled: boolean;
  onToggleSound(): void;
  /** True only when the usage consent is exactly true. */
  consent: boolean;
  onConsentChange(consent: boolean): void;
}

/** The program's preferences in three cards; every control acts at once. */
export function SettingsPage(props: SettingsPageProps) {
  const t = useMessages();
  const [checkUpdates, setCheckUpdates] = useState(true);
  const changed = useRef(false);

  useEffect(() => {
    let live = true;
    void bestEffort(
      "Não foi possível ler a preferência de atualização:",
      getUpdateCheckEnabled().then((enabled) => live && !changed.current && setCheckUpdates(enabled)),
    );
    return () => {
      live = false;
    };
  }, []);

  const toggleUpdates = () => {
    changed.current = true;
    const next = !checkUpdates;
    setCheckUpdates(next);
    void bestEffort("Não foi possível guardar a preferência de atualização:", setUpdateCheckEnabled(next));
  };

  const onOff = { onLabel: t.settings.on, offLabel: t.settings.off };

  return (
    <div className="stats-page settings-page">
      <header className="stats-header">
        <h1>{t.settings.title}</h1>
      </header>
      <div className="entity-form settings-form">
        <section className="settings-card settings-card-about">
          <h2 className="settings-card-title">{t.settings.about}</h2>
          <p className="settings-about-version">{t.settings.version(appVersion)}</p>
          <p className="settings-about-note">{t.settings.aboutNote}</p>
          <SettingsToggle label={t.update.checkForUpdates} on={checkUpdates} onToggle={toggleUpdates} {...onOff} />
          <p className="settings-about-note">{t.update.checkNote}</p>
        </section>
        <section className="settings-card">
          <h2 className="settings-card-title">{t.settings.appearance}</h2>
          <SettingsToggle label={t.settings.darkTheme} on={props.isDark} onToggle={props.onToggleTheme} {...onOff} />
          <SettingsToggle
            label={t.settings.appSounds}
            on={props.soundEnabled}
            onToggle={props.onToggleSound}
            {...onOff}
          />
          <div className="form-field">
            <span className="form-label">{t.settings.interfaceLanguage}</span>
            <div className="settings-segmented" role="group" aria-label={t.settings.interfaceLanguage}>
              {supportedLanguages.map((language) => (
                <button
                  key={language.id}
                  type="button"
                  className={language.id === props.locale ? "settings-segment active" : "settings-segment"}
                  aria-pressed={language.id === props.locale}
                  onClick={() => props.onLocaleChange(language.id)}
                >
                  {language.label}
                </button>
              ))}
            </div>
          </div>
        </section>
        <section className="settings-card">
          <h2 className="settings-card-title">{t.settings.privacy}</h2>
          <p className="settings-privacy-note">{t.settings.privacyNote}</p>
          <SettingsToggle
            label={t.settings.shareUsage}
            on={props.consent}
            onToggle={() => props.onConsentChange(!props.consent)}
            {...onOff}
          />
        </section>
      </div>
    </div>
  );
}

export default SettingsPage;
