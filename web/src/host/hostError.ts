// A call the host refused. Every operation of the host port rejects with it
// when the host answers a refusal: the shell's name of the command called and
// the host's own text, which the error box shows as it is. Callers tell a
// refusal by its class (and its command), never by its text.

export class HostError extends Error {
  constructor(
    /** The command the host refused: a host command or the shell's name of a plugin operation. */
    readonly command: string,
    /** The host's text, as it gave it. */
    readonly text: string,
  ) {
    super(text);
    this.name = "HostError";
  }
}

/** A rejection of a call of `command` as the host port gives it: the host's text becomes a HostError. */
export function asHostError(command: string, reason: unknown): unknown {
  return typeof reason === "string" ? new HostError(command, reason) : reason;
}
