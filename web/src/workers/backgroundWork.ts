// Work of the page's thread that nobody waits for (the texts made ahead for
// a world's next save, say) gives way to work the author waits for: while a
// page holds background work back (the connection map while it lays out and
// draws a map), background work does not start its next step. On WebKitGTK,
// which has no idle callbacks, such work otherwise runs as a chain of tasks
// beside the page's own, each step a chapter long, and the frames of a page
// being opened wait for both.

let holds = 0;
let waiting: (() => void)[] = [];

/** Holds background work back until the release this gives is called (a second call does nothing). */
export function holdBackgroundWork(): () => void {
  holds++;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    if (--holds > 0) return;
    const resume = waiting;
    waiting = [];
    // Each in a task of its own, once the next frame (the page that was worked out, shown) is drawn.
    for (const go of resume) afterNextFrame(go);
  };
}

/** `go` in a task after the next frame's rendering; where there are no frames, in the next task. */
function afterNextFrame(go: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(go, 0));
  else setTimeout(go, 0);
}

/** Whether background work is held back now. */
export const backgroundWorkHeld = (): boolean => holds > 0;

/** Runs `go` once nothing holds background work back: now, or after the frame that follows the last release. */
export function whenBackgroundWorkMayRun(go: () => void): void {
  if (holds === 0) go();
  else waiting.push(go);
}
