/** Shown in place of the interface when the page runs without its host. */
export function HostMissingPage({ error }: { error: Error }) {
  return (
    <div className="error-boundary" role="alert">
      <h1>Kestrelon</h1>
      <pre className="error-boundary-detail">{error.message}</pre>
    </div>
  );
}
