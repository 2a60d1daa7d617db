import { useState } from "react";
import { useMessages } from "../i18n";
import "./shellPages.css";

/** The element id of a step's section. */
export const helpSectionId = (stepId: string) => `help-${stepId}`;

/** The tour's steps as one document, with a contents column that scrolls to each. */
export function HelpPage() {
  const t = useMessages();
  const steps = t.onboarding.steps;
  const [active, setActive] = useState(steps[0]?.id);

  const show = (stepId: string) => {
    setActive(stepId);
    document.getElementById(helpSectionId(stepId))?.scrollIntoView({ behavior: "smooth", block: "start" });
  };

  return (
    <div className="help-page">
      <nav className="help-toc">
        <h1 className="help-toc-title">{t.help.title}</h1>
        {steps.map((step) => (
          <button
            key={step.id}
            type="button"
            className={step.id === active ? "help-toc-item active" : "help-toc-item"}
            onClick={() => show(step.id)}
          >
            {step.title}
          </button>
        ))}
      </nav>
      <div className="help-content">
        {steps.map((step) => (
          <section key={step.id} className="help-section" id={helpSectionId(step.id)}>
            <h2>{step.title}</h2>
            <p>{step.body}</p>
          </section>
        ))}
      </div>
    </div>
  );
}

export default HelpPage;
