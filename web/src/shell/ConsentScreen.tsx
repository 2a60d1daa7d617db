import { useMessages } from "../i18n";

export interface ConsentScreenProps {
  onDecide(consent: boolean): void;
}

/** Asks once whether the anonymous usage report may be sent; fills the window until answered. */
export function ConsentScreen({ onDecide }: ConsentScreenProps) {
  const t = useMessages();
  return (
    <div className="consent-screen">
      <div className="consent-card">
        <h1>{t.consent.title}</h1>
        <p>{t.consent.intro}</p>
        <div className="consent-block">
          <span className="consent-block-label">{t.consent.collectedLabel}</span>
          <ul>
            {t.consent.collected.map((item) => (
              <li key={item}>{item}</li>
            ))}
          </ul>
        </div>
        <div className="consent-block">
          <span className="consent-block-label consent-block-label-safe">{t.consent.neverLabel}</span>
          <ul>
            {t.consent.never.map((item) => (
              <li key={item}>{item}</li>
            ))}
          </ul>
        </div>
        <p className="consent-footnote">{t.consent.footnote}</p>
        <div className="consent-actions">
          <button type="button" className="form-button-secondary" onClick={() => onDecide(false)}>
            {t.consent.decline}
          </button>
          <button type="button" className="form-button-primary" onClick={() => onDecide(true)}>
            {t.consent.accept}
          </button>
        </div>
      </div>
    </div>
  );
}
