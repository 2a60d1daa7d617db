import { Component, type ErrorInfo, type ReactNode } from "react";
import { getMessages } from "../i18n";
import { writeAutosave } from "../store/file/autosave";
import { bestEffort } from "../ui/bestEffort";

interface ErrorBoundaryState {
  error: unknown;
}

/** After a rendering failure: the autosave copy is written and a page with a reload button replaces the interface. */
export class ErrorBoundary extends Component<{ children?: ReactNode }, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error: error ?? new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("Erro não tratado na interface:", error, info.componentStack);
    void bestEffort("Não foi possível gravar a cópia automática:", writeAutosave());
  }

  render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const t = getMessages();
    const message = error instanceof Error ? error.message : String(error);
    return (
      <div className="error-boundary">
        <h1>{t.errorBoundary.title}</h1>
        <p>{t.errorBoundary.body}</p>
        {/* Reachable by the keyboard, so a long message can be scrolled without a mouse. */}
        <pre className="error-boundary-detail" tabIndex={0}>
          {message}
        </pre>
        <button type="button" onClick={() => window.location.reload()}>
          {t.errorBoundary.reload}
        </button>
      </div>
    );
  }
}
