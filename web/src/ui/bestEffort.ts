// Work whose failure changes nothing the user must know about: a usage
// count, a remembered preference, a preview. The failure is not shown; it
// goes to the console as a warning.

/**
 * Settles when `work` has, and never rejects: a failure is written to the
 * console after `what`. Callers that need not wait leave the answer be.
 */
export function bestEffort(what: string, work: Promise<unknown>): Promise<void> {
  return work.then(
    () => undefined,
    (error: unknown) => console.warn(what, error),
  );
}
