// Stand-in for the settings page.

import { appVersion } from "../../store/version";
import { supportedLanguages, type Language } from "../../i18n";

export interface SettingsPageProps {
  locale: Language;
  onLocaleChange(locale: Language): void;
  isDark: boolean;
  onToggleTheme(): void;
  soundEnabled: boolean;
  onToggleSound(): void;
  consent: boolean;
  onConsentChange(consent: boolean): void;
}

function Switch({ label, on, onToggle }: { label: string; on: boolean; onToggle(): void }) {
  return (
    <label className="form-field settings-toggle-row">
      <button type="button" className={on ? "theme-toggle on" : "theme-toggle"} aria-label={label} aria-pressed={on} onClick={onToggle}>
        <span className="theme-toggle-thumb" />
      </button>
      <span className="form-label">{label}</span>
    </label>
  );
}

export function SettingsPage(props: SettingsPageProps) {
  return (
    <div className="stats-page settings-page">
      <p className="settings-about-version">Kestrelon {appVersion}</p>
      <Switch label="Tema escuro" on={props.isDark} onToggle={props.onToggleTheme} />
      <Switch label="Sons do app" on={props.soundEnabled} onToggle={props.onToggleSound} />
      <div className="settings-segmented" role="group">
        {supportedLanguages.map((l) => (
          <button
            key={l.id}
            type="button"
            className={l.id === props.locale ? "settings-segment active" : "settings-segment"}
            aria-pressed={l.id === props.locale}
            onClick={() => props.onLocaleChange(l.id)}
          >
            {l.label}
          </button>
        ))}
      </div>
      <Switch label="Compartilhar uso anônimo" on={props.consent} onToggle={() => props.onConsentChange(!props.consent)} />
    </div>
  );
}

export default SettingsPage;
