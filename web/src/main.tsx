import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { getHost, errorText } from "./shell/host";

// A first page: it proves the road from the embedded assets to the host.
function App() {
  const [answer, setAnswer] = useState<string>("…");
  useEffect(() => {
    const host = getHost();
    host
      .invoke<string | null>("take_pending_file")
      .then((path) => setAnswer(`take_pending_file: ${JSON.stringify(path)}`))
      .catch((e) => setAnswer(`erro: ${errorText(e)}`));
  }, []);
  return (
    <main>
      <h1>Kestrelon</h1>
      <p id="bridge-answer">{answer}</p>
      <p id="secure">{String(globalThis.isSecureContext)}</p>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
