// The canvas painter on a context that writes down what it is asked to
// draw, tile by tile: where the picture lies, which tile paints what, and in
// which order and look.
import { describe, expect, it } from "vitest";
import { pictureResolution, sceneSteps, tileSide, type CanvasScene, type Look, type Painted } from "./painter";

/** A 2D context that records each stroke, fill and text with the path and look it was drawn with. */
class RecordingContext {
  ops: string[] = [];
  strokeStyle = "";
  fillStyle = "";
  lineWidth = 1;
  lineCap = "butt";
  lineJoin = "miter";
  font = "";
  textAlign = "start";
  textBaseline = "alphabetic";
  private dash: number[] = [];
  private path: string[] = [];
  private scale = 1;
  setTransform(a: number) {
    this.scale = a;
  }
  getTransform() {
    return { a: this.scale };
  }
  clearRect() {}
  setLineDash(dash: number[]) {
    this.dash = dash;
  }
  beginPath() {
    this.path = [];
  }
  moveTo(x: number, y: number) {
    this.path.push(`M${x},${y}`);
  }
  lineTo(x: number, y: number) {
    this.path.push(`L${x},${y}`);
  }
  arc(x: number, y: number, r: number) {
    this.path.push(`O${x},${y},${r}`);
  }
  roundRect(x: number, y: number, w: number, h: number) {
    this.path.push(`R${x},${y},${w},${h}`);
  }
  stroke() {
    this.ops.push(`stroke ${this.strokeStyle} ${this.lineWidth} [${this.dash.join(",")}] ${this.path.join(" ")}`);
  }
  fill() {
    this.ops.push(`fill ${this.fillStyle} ${this.path.join(" ")}`);
  }
  strokeText(text: string, x: number, y: number) {
    this.ops.push(`halo ${this.strokeStyle} ${this.font} ${text}@${x},${y}`);
  }
  fillText(text: string, x: number, y: number) {
    this.ops.push(`text ${this.fillStyle} ${this.font} ${text}@${x},${y}`);
  }
}

const stroke = (style: string, width = 1, dash: number[] = []) => ({ style, width, dash, cap: "butt" as const });
const look: Look = {
  mention: { ...stroke("grey", 2, [1, 3]), hairline: true },
  relation: stroke("black", 1.5),
  loose: stroke("orange", 2),
  selected: stroke("blue", 3),
  pill: { fill: "white", stroke: stroke("silver") },
  pillLabel: { font: "bold 9px serif", fill: "navy" },
  name: { font: "10px sans", fill: "ink", stroke: stroke("paper", 3) },
  colour: (c) => (c.startsWith("var(") ? "accent" : c),
};

const scene = (nodes: [number, number][], parts: Partial<CanvasScene> = {}): CanvasScene => ({
  points: Float64Array.from(nodes.flat()),
  mentions: new Int32Array(0),
  relations: new Int32Array(0),
  skip: null,
  discs: null,
  pills: null,
  names: null,
  ...parts,
});

/** Paints a scene through to the end: the picture's place, and what each tile taken drew, by "column,row". */
function paint(painted: CanvasScene, resolution = 1) {
  const tiles = new Map<string, RecordingContext>();
  const boxes: [number, number][] = [];
  const take = (column: number, row: number) => {
    const ctx = new RecordingContext();
    tiles.set(`${column},${row}`, ctx);
    return ctx as unknown as CanvasRenderingContext2D;
  };
  const steps = sceneSteps(
    painted,
    () => look,
    take,
    (w, h) => (boxes.push([w, h]), resolution),
    () => (text) => 10 * text.length,
  );
  let step = steps.next();
  while (!step.done) step = steps.next();
  const picture: Painted | null = step.value;
  return { picture, boxes, tiles: Object.fromEntries([...tiles].map(([at, ctx]) => [at, ctx.ops])) };
}

describe("the map's canvas painter", () => {
  it("lays the picture around what it paints and paints each line on every tile it crosses", () => {
    // A mention across two tiles and a relation within the first.
    const { picture, boxes, tiles } = paint(
      scene(
        [
          [0, 0],
          [1000, 0],
          [0, 100],
        ],
        { mentions: Int32Array.of(0, 1), relations: Int32Array.of(0, 2) },
      ),
    );
    // Lines reach 4 units around their ends.
    expect(boxes).toEqual([[1008, 108]]);
    expect(picture).toEqual({ x: -4, y: -4, resolution: 1 });
    expect(Object.keys(tiles)).toEqual(["0,0", "1,0"]);
    // Hairlines are at most one canvas pixel wide.
    expect(tiles["0,0"]).toEqual(["stroke grey 1 [1,3] M0,0 L1000,0", "stroke black 1.5 [] M0,0 L0,100"]);
    expect(tiles["1,0"]).toEqual(["stroke grey 1 [1,3] M0,0 L1000,0"]);
  });

  it("leaves out the nodes being dragged with their lines, and the tiles left empty", () => {
    const { picture, tiles } = paint(
      scene(
        [
          [0, 0],
          [1000, 0],
          [0, 100],
        ],
        { mentions: Int32Array.of(0, 1), relations: Int32Array.of(0, 2), skip: Uint8Array.of(0, 1, 0) },
      ),
    );
    expect(picture).toEqual({ x: -4, y: -4, resolution: 1 });
    expect(tiles).toEqual({ "0,0": ["stroke black 1.5 [] M0,0 L0,100"] });
  });

  it("keeps a hairline one canvas pixel wide at any resolution, and other lines as wide as the stylesheet says", () => {
    const { picture, tiles } = paint(
      scene(
        [
          [0, 0],
          [10, 0],
        ],
        { mentions: Int32Array.of(0, 1), relations: Int32Array.of(0, 1) },
      ),
      4,
    );
    expect(picture?.resolution).toBe(4);
    expect(tiles["0,0"]).toEqual(["stroke grey 0.25 [1,3] M0,0 L10,0", "stroke black 1.5 [] M0,0 L10,0"]);
  });

  it("paints as the drawing does: lines, pills, rings and discs, then the pills' labels and the names with their halo", () => {
    const { tiles } = paint(
      scene(
        [
          [0, 0],
          [50, 0],
        ],
        {
          mentions: Int32Array.of(0, 1),
          discs: [{ at: 0, r: 5, colour: "var(--color-accent)", loose: true, selected: true }],
          pills: [{ at: 1, w: 20, h: 10, label: "Um" }],
          names: [{ at: 0, text: "Ana", dy: 17 }],
        },
      ),
    );
    expect(tiles).toEqual({
      "0,0": [
        "stroke grey 1 [1,3] M0,0 L50,0",
        "fill white R40,-5,20,10",
        "stroke silver 1 [] R40,-5,20,10",
        "stroke orange 2 [] O0,0,15",
        "stroke blue 3 [] O0,0,12",
        "fill accent O0,0,5",
        "text navy bold 9px serif Um@50,3",
        "halo paper 10px sans Ana@0,17",
        "text ink 10px sans Ana@0,17",
      ],
    });
  });

  it("reaches as far as a name is wide, and paints nothing for an empty scene", () => {
    // "Ana" is 30 units wide here: half of it and 4 more on each side, 14 above and below its baseline.
    expect(paint(scene([[0, 0]], { names: [{ at: 0, text: "Ana", dy: 10 }] })).picture).toEqual({
      x: -19,
      y: -4,
      resolution: 1,
    });
    expect(
      paint(
        scene([
          [0, 0],
          [5, 5],
        ]),
      ),
    ).toEqual({ picture: null, boxes: [], tiles: {} });
  });

  it("splits a large picture into a grid of tiles, each painting what reaches into it", () => {
    const side = tileSide;
    // Discs near the four corners of a 2 × 2 grid.
    const at: [number, number][] = [
      [0, 0],
      [2 * side - 30, 0],
      [0, 2 * side - 30],
      [2 * side - 30, 2 * side - 30],
    ];
    const { tiles } = paint(
      scene(at, { discs: at.map((_, i) => ({ at: i, r: 2, colour: `c${i}`, loose: false, selected: false })) }),
    );
    expect(
      Object.entries(tiles).map(([tile, ops]) => `${tile}: ${ops.map((op) => op.split(" ")[1]).join(" ")}`),
    ).toEqual(["0,0: c0", "1,0: c1", "0,1: c2", "1,1: c3"]);
  });

  it.each([
    ["the wanted resolution when it fits", 2, 100, 100, 2],
    ["the pixel budget's", 10, 1000, 1000, Math.sqrt(3)],
    ["the longest side's", 10, 20000, 1, 16384 / 20000],
  ])("resolves a picture at %s", (_name, wanted, w, h, expected) => {
    expect(pictureResolution(wanted, w, h)).toBeCloseTo(expected, 10);
  });
});
