import { afterEach, describe, expect, it, vi } from "vitest";
import { exportChimeTones, playChime, playSaveChime, playTone, prepareChimes, saveChimeTones } from "./sounds";

/** Records what the chimes ask of an audio context. */
function recordingContext(now = 5) {
  const log: string[] = [];
  const param = (name: string) => ({
    set value(v: number) {
      log.push(`${name}=${v}`);
    },
    setValueAtTime: (v: number, t: number) => log.push(`${name} set ${v}@${t.toFixed(3)}`),
    linearRampToValueAtTime: (v: number, t: number) => log.push(`${name} linear ${v}@${t.toFixed(3)}`),
    exponentialRampToValueAtTime: (v: number, t: number) => log.push(`${name} exp ${v}@${t.toFixed(3)}`),
  });
  const ctx = {
    currentTime: now,
    destination: { name: "out" },
    createOscillator: () => {
      const osc = {
        type: "",
        frequency: param("freq"),
        connect: (to: { name?: string }) => log.push(`osc(${osc.type})->${to.name}`),
        start: (t: number) => log.push(`start@${t.toFixed(3)}`),
        stop: (t: number) => log.push(`stop@${t.toFixed(3)}`),
      };
      return osc;
    },
    createGain: () => ({
      name: "gain",
      gain: param("gain"),
      connect: (to: { name: string }) => log.push(`gain->${to.name}`),
    }),
  };
  return { ctx: ctx as unknown as BaseAudioContext, log };
}

describe("the chimes", () => {
  it("shape one tone: a 10 ms rise to the peak and an exponential fall to the end", () => {
    const { ctx, log } = recordingContext();
    playTone(ctx, 440, 1, 0.5);
    expect(log).toEqual([
      "freq=440",
      "gain set 0@1.000",
      "gain linear 0.05@1.010",
      "gain exp 0.0001@1.500",
      "osc(sine)->gain",
      "gain->out",
      "start@1.000",
      "stop@1.500",
    ]);
  });

  it.each([
    ["save", saveChimeTones, ["660 5.000-5.120", "880 5.060-5.200"]],
    ["export", exportChimeTones, ["523.25 5.000-5.100", "659.25 5.080-5.180", "783.99 5.160-5.320"]],
  ])("play the %s tones from the context's current time", (_, tones, expected) => {
    const { ctx, log } = recordingContext(5);
    playChime(tones, ctx);
    const starts = log.filter((l) => l.startsWith("start@")).map((l) => l.slice(6));
    const stops = log.filter((l) => l.startsWith("stop@")).map((l) => l.slice(5));
    const freqs = log.filter((l) => l.startsWith("freq=")).map((l) => l.slice(5));
    expect(freqs.map((f, i) => `${f} ${starts[i]}-${stops[i]}`)).toEqual(expected);
    expect(log.filter((l) => l.startsWith("gain linear")).every((l) => l.startsWith("gain linear 0.05@"))).toBe(true);
  });

  it("do nothing without audio", () => {
    expect(() => playChime(saveChimeTones, null)).not.toThrow();
    expect(() => prepareChimes()).not.toThrow();
  });
});

describe("the chimes' audio readied ahead", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("makes the context's first node before the first chime, which then plays in the same context and starts it", () => {
    const made: { nodes: string[]; resumed: number }[] = [];
    class Context {
      readonly record = { nodes: [] as string[], resumed: 0 };
      state = "suspended";
      currentTime = 1;
      destination = { name: "out" };
      constructor() {
        made.push(this.record);
      }
      createGain() {
        this.record.nodes.push("gain");
        return recordingContext().ctx.createGain();
      }
      createOscillator() {
        this.record.nodes.push("oscillator");
        return recordingContext().ctx.createOscillator();
      }
      resume() {
        this.record.resumed++;
        this.state = "running";
        return Promise.resolve();
      }
    }
    vi.stubGlobal("AudioContext", Context);
    prepareChimes();
    expect(made).toEqual([{ nodes: ["gain"], resumed: 0 }]);
    playSaveChime();
    playSaveChime();
    expect(made).toHaveLength(1);
    expect(made[0].nodes.slice(0, 3)).toEqual(["gain", "oscillator", "gain"]);
    expect(made[0].resumed).toBe(1);
  });
});
