// The program's two chimes, synthesised with Web Audio oscillators.

let sharedAudioContext: AudioContext | null = null;

function audioContext(): AudioContext | null {
  if (!sharedAudioContext) {
    const Context = globalThis.AudioContext;
    if (!Context) return null;
    sharedAudioContext = new Context();
  }
  return sharedAudioContext;
}

/**
 * Readies the chimes' audio ahead, in an idle moment: WebKitGTK sets up a
 * context's audio when its first node is made, which held the page's thread
 * at the first save of a session, the saved world not yet drawn (18-26 ms
 * now that the web extension loads the audio plugins ahead; 40-53 ms before,
 * 0.2-0.3 s before the host set up the media library as it starts). The node
 * made here is left unused.
 */
export function prepareChimes(): void {
  try {
    audioContext()?.createGain();
  } catch {
    /* a chime reports nothing */
  }
}

/** One sine tone: a 10 ms rise to the peak, then an exponential fall to silence at the end. */
export function playTone(ctx: BaseAudioContext, frequency: number, start: number, duration: number, peak = 0.05): void {
  const oscillator = ctx.createOscillator();
  const gain = ctx.createGain();
  oscillator.type = "sine";
  oscillator.frequency.value = frequency;
  gain.gain.setValueAtTime(0, start);
  gain.gain.linearRampToValueAtTime(peak, start + 0.01);
  gain.gain.exponentialRampToValueAtTime(0.0001, start + duration);
  oscillator.connect(gain);
  gain.connect(ctx.destination);
  oscillator.start(start);
  oscillator.stop(start + duration);
}

type Tone = readonly [frequency: number, offset: number, duration: number];

export const saveChimeTones: readonly Tone[] = [
  [660, 0, 0.12],
  [880, 0.06, 0.14],
];

export const exportChimeTones: readonly Tone[] = [
  [523.25, 0, 0.1],
  [659.25, 0.08, 0.1],
  [783.99, 0.16, 0.16],
];

/** Plays the tones from the context's current time; without audio it does nothing. */
export function playChime(tones: readonly Tone[], ctx: BaseAudioContext | null = audioContext()): void {
  if (!ctx) return;
  try {
    // A context readied outside a user's action waits for one to start.
    if (ctx.state === "suspended" && "resume" in ctx) void (ctx as AudioContext).resume().catch(() => {});
    const now = ctx.currentTime;
    for (const [frequency, offset, duration] of tones) playTone(ctx, frequency, now + offset, duration);
  } catch {
    /* a chime reports nothing */
  }
}

export function playSaveChime(): void {
  playChime(saveChimeTones);
}

export function playExportChime(): void {
  playChime(exportChimeTones);
}
