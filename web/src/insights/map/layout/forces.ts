// The map's force simulation over typed arrays. It does what d3-force's
// simulation does with the forces the map registers (many-body repulsion,
// links, centring, collision, in that order, everything else at d3-force's
// defaults), step for step and in the same floating-point order, so that its
// positions are d3-force's to the last bit; but its quadtrees live in
// preallocated arrays instead of an object per quadrant and per visit. Those
// objects, hundreds of thousands a tick, left the garbage collector more
// work than the simulation itself. The collisions find the nodes that
// overlap in a grid rather than by walking the tree: the same pushes in the
// same order, in a fraction of the visits.

/** What kind k of link pulls with, and where it rests. */
export interface LinkKind {
  forca: number;
  distance: number;
}

export interface Simulation {
  /** Node i starts at (xy[2i], xy[2i+1]) with radius r[i]; link k joins ends[2k] (its source) and ends[2k+1]. */
  xy: Float64Array;
  r: Float64Array;
  ends: Int32Array;
  kinds: Uint8Array;
  /** The many-body strength of every node. */
  charge: number;
  linkKinds: readonly LinkKind[];
  center: { x: number; y: number };
  /** Added to each radius for the collisions. */
  collisionGap: number;
  ticks: number;
}

// d3-force's defaults.
const alphaMin = 0.001;
const alphaDecay = 1 - Math.pow(alphaMin, 1 / 300);
const velocityDecay = 0.6;
const theta2 = 0.81;
const initialRadius = 10;
const initialAngle = Math.PI * (3 - Math.sqrt(5));

/** d3-force's random source: a linear congruential generator started at 1. */
function lcg(): () => number {
  let s = 1;
  return () => (s = (1664525 * s + 1013904223) % 4294967296) / 4294967296;
}

/**
 * A quadtree built as d3-quadtree builds it, in arrays. A reference to a
 * quadrant is 0 for none, q > 0 for internal quadrant q, and -(p + 1) for
 * the leaf whose first point is p (the others coincident with it follow
 * through `next`, the last added first).
 */
class Quadtree {
  x0 = NaN;
  y0 = NaN;
  x1 = NaN;
  y1 = NaN;
  root = 0;
  /** Internal quadrants in use, numbered from 1; a child is made after its parent, so it has a higher number. */
  count = 0;
  children = new Int32Array(4 * 64);
  readonly next: Int32Array;
  readonly px: Float64Array;
  readonly py: Float64Array;

  constructor(n: number) {
    this.next = new Int32Array(n);
    this.px = new Float64Array(n);
    this.py = new Float64Array(n);
  }

  /** Capacity for internal quadrants grew: the callers' per-quadrant arrays must follow. */
  get capacity(): number {
    return this.children.length / 4;
  }

  private newQuad(): number {
    const q = ++this.count;
    if (4 * (q + 1) > this.children.length) {
      const grown = new Int32Array(this.children.length * 2);
      grown.set(this.children);
      this.children = grown;
    }
    this.children.fill(0, 4 * q, 4 * q + 4);
    return q;
  }

  /** The tree of the points (px, py), added in order; points with a NaN coordinate are left out. */
  build(n: number): void {
    const { px, py } = this;
    this.root = 0;
    this.count = 0;
    this.x0 = this.y0 = this.x1 = this.y1 = NaN;
    let x0 = Infinity;
    let y0 = x0;
    let x1 = -x0;
    let y1 = x1;
    for (let i = 0; i < n; ++i) {
      const x = px[i];
      const y = py[i];
      if (isNaN(x) || isNaN(y)) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
    if (x0 > x1 || y0 > y1) return;
    this.cover(x0, y0);
    this.cover(x1, y1);
    for (let i = 0; i < n; ++i) this.add(i);
  }

  private cover(x: number, y: number) {
    let x0 = this.x0;
    let y0 = this.y0;
    let x1 = this.x1;
    let y1 = this.y1;
    if (isNaN(x0)) {
      x1 = (x0 = Math.floor(x)) + 1;
      y1 = (y0 = Math.floor(y)) + 1;
    } else {
      // The tree is still empty here: only the extent doubles.
      let z = x1 - x0 || 1;
      while (x0 > x || x >= x1 || y0 > y || y >= y1) {
        const i = (Number(y < y0) << 1) | Number(x < x0);
        z *= 2;
        switch (i) {
          case 0:
            x1 = x0 + z;
            y1 = y0 + z;
            break;
          case 1:
            x0 = x1 - z;
            y1 = y0 + z;
            break;
          case 2:
            x1 = x0 + z;
            y0 = y1 - z;
            break;
          case 3:
            x0 = x1 - z;
            y0 = y1 - z;
            break;
        }
      }
    }
    this.x0 = x0;
    this.y0 = y0;
    this.x1 = x1;
    this.y1 = y1;
  }

  private add(p: number) {
    const x = this.px[p];
    const y = this.py[p];
    if (isNaN(x) || isNaN(y)) return;
    const leaf = -(p + 1);
    this.next[p] = -1;
    if (this.root === 0) {
      this.root = leaf;
      return;
    }
    let node = this.root;
    let parent = 0;
    let i = 0;
    let x0 = this.x0;
    let y0 = this.y0;
    let x1 = this.x1;
    let y1 = this.y1;
    while (node > 0) {
      const xm = (x0 + x1) / 2;
      const right = x >= xm;
      if (right) x0 = xm;
      else x1 = xm;
      const ym = (y0 + y1) / 2;
      const bottom = y >= ym;
      if (bottom) y0 = ym;
      else y1 = ym;
      parent = node;
      i = (Number(bottom) << 1) | Number(right);
      node = this.children[4 * parent + i];
      if (node === 0) {
        this.children[4 * parent + i] = leaf;
        return;
      }
    }
    const h = -node - 1;
    const xp = this.px[h];
    const yp = this.py[h];
    if (x === xp && y === yp) {
      this.next[p] = h;
      if (parent) this.children[4 * parent + i] = leaf;
      else this.root = leaf;
      return;
    }
    let j: number;
    let xm: number;
    let ym: number;
    do {
      const q = this.newQuad();
      if (parent) this.children[4 * parent + i] = q;
      else this.root = q;
      parent = q;
      xm = (x0 + x1) / 2;
      const right = x >= xm;
      if (right) x0 = xm;
      else x1 = xm;
      ym = (y0 + y1) / 2;
      const bottom = y >= ym;
      if (bottom) y0 = ym;
      else y1 = ym;
      i = (Number(bottom) << 1) | Number(right);
      j = (Number(yp >= ym) << 1) | Number(xp >= xm);
    } while (i === j);
    this.children[4 * parent + j] = node;
    this.children[4 * parent + i] = leaf;
  }
}

/**
 * A quadtree laid out in the order d3-quadtree visits it (a quadrant, then
 * its children 0 to 3, each with its own quadrants before the next), so that
 * a visit is a walk along arrays: from entry k, the next is k + 1 to go into
 * a quadrant and `skip[k]` to pass over it. Entry k is the tree's quadrant
 * `ref[k]` (a leaf when negative) with the box (x0, y0)–(x1, y1), each
 * coordinate worked out as a visit works it out.
 */
class Flat {
  ref = new Int32Array(0);
  skip = new Int32Array(0);
  x0 = new Float64Array(0);
  y0 = new Float64Array(0);
  x1 = new Float64Array(0);
  y1 = new Float64Array(0);
  /** The entry of the quadrant each entry lies in; -1 for the root. */
  parent = new Int32Array(0);
  length = 0;
  /** Each internal quadrant's entry and its subtree's number of entries. */
  private at = new Int32Array(0);
  private size = new Int32Array(0);

  private fit(entries: number, quads: number) {
    if (this.ref.length < entries) {
      this.ref = new Int32Array(entries);
      this.skip = new Int32Array(entries);
      this.x0 = new Float64Array(entries);
      this.y0 = new Float64Array(entries);
      this.x1 = new Float64Array(entries);
      this.y1 = new Float64Array(entries);
      this.parent = new Int32Array(entries);
    }
    if (this.at.length < quads) {
      this.at = new Int32Array(quads);
      this.size = new Int32Array(quads);
    }
  }

  /** Lays out the tree; an empty tree has no entries. */
  of(tree: Quadtree, leaves: number): void {
    const { count, children, root } = tree;
    this.length = 0;
    if (root === 0) return;
    this.fit(count + leaves + 1, count + 1);
    const { ref, skip, x0, y0, x1, y1, parent, at, size } = this;
    // A child is numbered after its parent: sizes from the last quadrant up, places from the root down.
    for (let q = count; q >= 1; --q) {
      let s = 1;
      for (let c = 0; c < 4; ++c) {
        const child = children[4 * q + c];
        if (child > 0) s += size[child];
        else if (child < 0) s += 1;
      }
      size[q] = s;
    }
    ref[0] = root;
    parent[0] = -1;
    skip[0] = root < 0 ? 1 : size[root];
    x0[0] = tree.x0;
    y0[0] = tree.y0;
    x1[0] = tree.x1;
    y1[0] = tree.y1;
    if (root < 0) {
      this.length = 1;
      return;
    }
    at[root] = 0;
    for (let q = root; q <= count; ++q) {
      const k = at[q];
      const qx0 = x0[k];
      const qy0 = y0[k];
      const qx1 = x1[k];
      const qy1 = y1[k];
      const xm = (qx0 + qx1) / 2;
      const ym = (qy0 + qy1) / 2;
      let e = k + 1;
      for (let c = 0; c < 4; ++c) {
        const child = children[4 * q + c];
        if (child === 0) continue;
        ref[e] = child;
        parent[e] = k;
        x0[e] = c & 1 ? xm : qx0;
        x1[e] = c & 1 ? qx1 : xm;
        y0[e] = c & 2 ? ym : qy0;
        y1[e] = c & 2 ? qy1 : ym;
        if (child > 0) {
          at[child] = e;
          skip[e] = e + size[child];
          e += size[child];
        } else {
          skip[e] = e + 1;
          e += 1;
        }
      }
    }
    this.length = size[root];
  }
}

/** A leaf's value (by its first point) or a quadrant's. */
const leafOr = (q: number, leafValue: Float64Array, value: Float64Array) => (q < 0 ? leafValue[-q - 1] : value[q]);

/** The jiggle of a pull that must not use it: the pull stops, and says so (`pullWithoutJiggle`). */
const jiggleAsked = { jiggled: true };
const askJiggle = () => {
  throw jiggleAsked;
};

/**
 * The many-body force of one tick: the tree of the positions with each
 * quadrant's strength and its centre weighted by strength, then each node's
 * pull from the tree. A node's pull depends only on the positions, so the
 * nodes can be shared out (`apply` over a range), and each range gives what
 * the whole run gives for it.
 */
export class ManyBody {
  private readonly bodies: Quadtree;
  private readonly order = new Flat();
  /** Of each entry of the tree: its strength, its centre x and y, and the squared distance within which a visit goes into it. */
  private body = new Float64Array(0);
  private value: Float64Array<ArrayBuffer> = new Float64Array(64);
  private qx: Float64Array<ArrayBuffer> = new Float64Array(64);
  private qy: Float64Array<ArrayBuffer> = new Float64Array(64);
  private readonly leafValue: Float64Array;

  constructor(
    private readonly n: number,
    private readonly strength: number,
  ) {
    this.bodies = new Quadtree(n);
    this.leafValue = new Float64Array(n);
  }

  /** Makes the tree of these positions. */
  prepare(x: Float64Array, y: Float64Array): void {
    const { bodies, n, strength, leafValue } = this;
    bodies.px.set(x.subarray(0, n));
    bodies.py.set(y.subarray(0, n));
    bodies.build(n);
    const value = (this.value = sized(this.value, bodies));
    const qx = (this.qx = sized(this.qx, bodies));
    const qy = (this.qy = sized(this.qy, bodies));
    const bodyChildren = bodies.children;
    const leafSum = (h: number) => {
      let s = 0;
      for (let p = h; p !== -1; p = bodies.next[p]) s += strength;
      leafValue[h] = s;
    };
    for (let q = bodies.count; q >= 1; --q) {
      let s = 0;
      let weight = 0;
      let sx = 0;
      let sy = 0;
      for (let c = 0; c < 4; ++c) {
        const child = bodyChildren[4 * q + c];
        if (child === 0) continue;
        let v: number;
        let cx: number;
        let cy: number;
        if (child > 0) {
          v = value[child];
          cx = qx[child];
          cy = qy[child];
        } else {
          const h = -child - 1;
          leafSum(h);
          v = leafValue[h];
          cx = x[h];
          cy = y[h];
        }
        const abs = Math.abs(v);
        if (abs) {
          s += v;
          weight += abs;
          sx += abs * cx;
          sy += abs * cy;
        }
      }
      qx[q] = sx / weight;
      qy[q] = sy / weight;
      value[q] = s;
    }
    if (bodies.root < 0) leafSum(-bodies.root - 1);
    // The tree in visiting order, with what a visit reads of each quadrant.
    const order = this.order;
    order.of(bodies, n);
    const entries = order.length;
    if (this.body.length < 4 * entries) this.body = new Float64Array(4 * order.ref.length);
    const body = this.body;
    for (let k = 0; k < entries; ++k) {
      const q = order.ref[k];
      const w = order.x1[k] - order.x0[k];
      body[4 * k] = leafOr(q, leafValue, value);
      body[4 * k + 3] = (w * w) / theta2;
      if (q < 0) {
        body[4 * k + 1] = x[-q - 1];
        body[4 * k + 2] = y[-q - 1];
      } else {
        body[4 * k + 1] = qx[q];
        body[4 * k + 2] = qy[q];
      }
    }
  }

  /**
   * Makes the tree of the positions and adds its pull to the velocities of
   * nodes `from` to `to`, as `apply` does, where no two positions need
   * d3-force's random jiggle; false where they do (the random numbers must
   * then come in the run's order), some velocities of the range changed.
   */
  pullWithoutJiggle(
    x: Float64Array,
    y: Float64Array,
    vx: Float64Array,
    vy: Float64Array,
    from: number,
    to: number,
    offset: number,
    alpha: number,
  ): boolean {
    this.prepare(x, y);
    try {
      this.apply(x, y, vx, vy, from, to, offset, alpha, askJiggle);
    } catch (error) {
      if (error === jiggleAsked) return false;
      throw error;
    }
    return true;
  }

  /**
   * Adds the pull of the prepared tree to the velocities of nodes `from` to
   * `to` (excluded), at positions (x, y), the velocities at `vx[i - offset]`.
   * `jiggle` is asked for a tiny random number where two positions coincide.
   */
  apply(
    x: Float64Array,
    y: Float64Array,
    vx: Float64Array,
    vy: Float64Array,
    from: number,
    to: number,
    offset: number,
    alpha: number,
    jiggle: () => number,
  ): void {
    // This walk and the collisions' are alike but stay two loops: one walk
    // calling a visitor per entry made the layouts about 1.7 times as slow
    // (bench/layout_bench.mjs).
    const { body, bodies, strength } = this;
    const entries = this.order.length;
    const bodySkip = this.order.skip;
    const bodyRef = this.order.ref;
    for (let i = from; i < to; ++i) {
      const nx = x[i];
      const ny = y[i];
      const at = i - offset;
      let k = 0;
      while (k < entries) {
        const v = body[4 * k];
        if (!v) {
          k = bodySkip[k];
          continue;
        }
        let dx = body[4 * k + 1] - nx;
        let dy = body[4 * k + 2] - ny;
        let l = dx * dx + dy * dy;
        if (body[4 * k + 3] < l) {
          if (l < Infinity) {
            if (dx === 0) {
              dx = jiggle();
              l += dx * dx;
            }
            if (dy === 0) {
              dy = jiggle();
              l += dy * dy;
            }
            if (l < 1) l = Math.sqrt(1 * l);
            vx[at] += (dx * v * alpha) / l;
            vy[at] += (dy * v * alpha) / l;
          }
          k = bodySkip[k];
          continue;
        }
        const q = bodyRef[k++];
        if (q > 0) continue;
        if (l >= Infinity) continue;
        const h = -q - 1;
        if (h !== i || bodies.next[h] !== -1) {
          if (dx === 0) {
            dx = jiggle();
            l += dx * dx;
          }
          if (dy === 0) {
            dy = jiggle();
            l += dy * dy;
          }
          if (l < 1) l = Math.sqrt(1 * l);
        }
        for (let p = h; p !== -1; p = bodies.next[p]) {
          if (p === i) continue;
          const pull = (strength * alpha) / l;
          vx[at] += dx * pull;
          vy[at] += dy * pull;
        }
      }
    }
  }
}

/**
 * Square cells of one size over the whole plane, each node listed in the
 * cell of its position. The cells are kept in a table of buckets (a power
 * of two, about twice the nodes listed), so that nodes spread far apart
 * cost no more than nodes close together; a bucket can hold several cells.
 */
class Grid {
  x0 = 0;
  y0 = 0;
  size = 1;
  mask = 0;
  /** The first node listed in each bucket, -1 for none; the others follow through the caller's links. */
  first = new Int32Array(1);

  /** Empties the grid for cells of `size` from (x0, y0), with buckets for about `count` nodes. */
  reset(x0: number, y0: number, size: number, count: number): void {
    this.x0 = x0;
    this.y0 = y0;
    this.size = size;
    let buckets = 16;
    while (buckets < 2 * count) buckets *= 2;
    if (this.first.length < buckets) this.first = new Int32Array(buckets);
    this.first.fill(-1, 0, buckets);
    this.mask = buckets - 1;
  }

  bucket(column: number, row: number): number {
    return (Math.imul(column | 0, 73856093) ^ Math.imul(row | 0, 19349663)) & this.mask;
  }
}

/**
 * The collision force of one tick, once, at strength 1, as d3-force's does
 * it: the tree of where the nodes are headed with each quadrant's largest
 * radius; then each node in turn, from where it is headed by then, visits
 * the tree and pushes apart from the nodes after it that overlap it, in the
 * tree's visiting order (a leaf's first node alone is ever pushed).
 *
 * A visit's pushes come only from overlapping nodes. Where the discs are
 * alike in size, each node looks them up in a grid kept up to date with
 * every push instead of walking the tree, keeps those that the visit would
 * come to (every quadrant above the node's leaf within reach, certain
 * without a look when they overlap from where the tree has them) and
 * pushes in the tree's order: the same pushes for a fraction of the work.
 * Among discs of very different sizes (the chapters mode's wide pills) the
 * grid's cells must fit the widest, and walking the tree is the quicker.
 */
class Collisions {
  private readonly discs: Quadtree;
  private readonly order = new Flat();
  private quadRadius = new Float64Array(64);
  private discRadius = new Float64Array(0);
  private discLast = new Int32Array(0);
  /** The largest radius, and whether none is more than twice the median. */
  private readonly largest: number;
  private readonly alike: boolean;
  /** Each node's leaf entry in the visiting order; -1 for a node that no visit pushes. */
  private readonly leafEntry: Int32Array;
  /** Each node's cell (column and row) and bucket in the grid (-1: not listed), and the nodes before and after it in the bucket. */
  private readonly column: Float64Array;
  private readonly row: Float64Array;
  private readonly bucket: Int32Array;
  private readonly previous: Int32Array;
  private readonly next: Int32Array;
  private readonly grid = new Grid();
  /** The nodes a visit pushes, as leaf entry × 2^21 + node, in the tree's order once sorted. */
  private found = new Float64Array(64);

  constructor(private readonly radii: Float64Array) {
    const n = radii.length;
    this.discs = new Quadtree(n);
    this.leafEntry = new Int32Array(n);
    this.column = new Float64Array(n);
    this.row = new Float64Array(n);
    this.bucket = new Int32Array(n);
    this.previous = new Int32Array(n);
    this.next = new Int32Array(n);
    const sorted = Float64Array.from(radii).sort();
    this.largest = sorted[n - 1] ?? 0;
    this.alike = this.largest <= 2 * (sorted[n >> 1] ?? 0);
  }

  /** Pushes apart the nodes at (x, y) with velocities (vx, vy). */
  apply(x: Float64Array, y: Float64Array, vx: Float64Array, vy: Float64Array, jiggle: () => number): void {
    const { discs, radii } = this;
    const n = radii.length;
    const px = discs.px;
    const py = discs.py;
    for (let i = 0; i < n; ++i) {
      px[i] = x[i] + vx[i];
      py[i] = y[i] + vy[i];
    }
    discs.build(n);
    if (discs.root === 0) return;
    const quadRadius = (this.quadRadius = sized(this.quadRadius, discs));
    const discChildren = discs.children;
    for (let q = discs.count; q >= 1; --q) {
      let r = 0;
      for (let c = 0; c < 4; ++c) {
        const child = discChildren[4 * q + c];
        if (child === 0) continue;
        const cr = child > 0 ? quadRadius[child] : radii[-child - 1];
        if (cr > r) r = cr;
      }
      quadRadius[q] = r;
    }
    const order = this.order;
    order.of(discs, n);
    const entries = order.length;
    if (this.discRadius.length < entries) {
      this.discRadius = new Float64Array(order.ref.length);
      this.discLast = new Int32Array(order.ref.length);
    }
    if (this.alike) this.pushFromGrid(x, y, vx, vy, jiggle);
    else this.pushFromTree(x, y, vx, vy, jiggle);
  }

  /** The push of node i, headed for (xi, yi), on node j when they overlap. */
  private push(
    i: number,
    j: number,
    xi: number,
    yi: number,
    x: Float64Array,
    y: Float64Array,
    vx: Float64Array,
    vy: Float64Array,
    jiggle: () => number,
  ): boolean {
    const { radii } = this;
    const ri = radii[i];
    let rj = radii[j];
    let r = ri + rj;
    let dx = xi - x[j] - vx[j];
    let dy = yi - y[j] - vy[j];
    let l = dx * dx + dy * dy;
    if (!(l < r * r)) return false;
    if (dx === 0) {
      dx = jiggle();
      l += dx * dx;
    }
    if (dy === 0) {
      dy = jiggle();
      l += dy * dy;
    }
    l = ((r - (l = Math.sqrt(l))) / l) * 1;
    vx[i] += (dx *= l) * (r = (rj *= rj) / (ri * ri + rj));
    vy[i] += (dy *= l) * r;
    vx[j] -= dx * (r = 1 - r);
    vy[j] -= dy * r;
    return true;
  }

  /** Each node's visit, walking the tree: a quadrant whose nodes all come before it is passed over. */
  private pushFromTree(
    x: Float64Array,
    y: Float64Array,
    vx: Float64Array,
    vy: Float64Array,
    jiggle: () => number,
  ): void {
    const { radii, quadRadius, discRadius, discLast } = this;
    const { ref, skip, x0: bx0, y0: by0, x1: bx1, y1: by1, length: entries } = this.order;
    for (let k = entries - 1; k >= 0; --k) {
      const q = ref[k];
      if (q < 0) {
        discLast[k] = -q - 1;
        continue;
      }
      discRadius[k] = quadRadius[q];
      let last = -1;
      for (let c = k + 1; c < skip[k]; c = skip[c]) if (discLast[c] > last) last = discLast[c];
      discLast[k] = last;
    }
    const n = radii.length;
    for (let i = 0; i < n; ++i) {
      const ri = radii[i];
      const ri2 = ri * ri;
      const xi = x[i] + vx[i];
      const yi = y[i] + vy[i];
      let k = 0;
      while (k < entries) {
        if (discLast[k] <= i) {
          k = skip[k];
          continue;
        }
        const q = ref[k];
        if (q < 0) {
          // The push of `push`, written out: a call here, once a leaf, made the walk a quarter slower.
          k++;
          const j = -q - 1;
          let rj = radii[j];
          let r = ri + rj;
          let dx = xi - x[j] - vx[j];
          let dy = yi - y[j] - vy[j];
          let l = dx * dx + dy * dy;
          if (l < r * r) {
            if (dx === 0) {
              dx = jiggle();
              l += dx * dx;
            }
            if (dy === 0) {
              dy = jiggle();
              l += dy * dy;
            }
            l = ((r - (l = Math.sqrt(l))) / l) * 1;
            vx[i] += (dx *= l) * (r = (rj *= rj) / (ri2 + rj));
            vy[i] += (dy *= l) * r;
            vx[j] -= dx * (r = 1 - r);
            vy[j] -= dy * r;
          }
          continue;
        }
        const r = ri + discRadius[k];
        if (bx0[k] > xi + r || bx1[k] < xi - r || by0[k] > yi + r || by1[k] < yi - r) k = skip[k];
        else k++;
      }
    }
  }

  /** Each node's visit, from the nodes overlapping it in the grid. */
  private pushFromGrid(
    x: Float64Array,
    y: Float64Array,
    vx: Float64Array,
    vy: Float64Array,
    jiggle: () => number,
  ): void {
    const { discs, radii, quadRadius, discRadius, leafEntry, column, row, bucket, previous, next, grid, largest } =
      this;
    const n = radii.length;
    const px = discs.px;
    const py = discs.py;
    const { ref, x0: bx0, y0: by0, x1: bx1, y1: by1, parent, length: entries } = this.order;
    leafEntry.fill(-1);
    let listed = 0;
    for (let k = 0; k < entries; ++k) {
      const q = ref[k];
      if (q > 0) discRadius[k] = quadRadius[q];
      else {
        leafEntry[-q - 1] = k;
        listed++;
      }
    }
    // Positions here are sums and differences of the map's coordinates: within this of the exact ones.
    const rounding = 1e-9 * (Math.max(-discs.x0, discs.x1, -discs.y0, discs.y1) + 2 * largest + 1);

    // Each leaf's first node, in the cell of where it is headed.
    grid.reset(discs.x0, discs.y0, 2 * largest || 1, listed);
    const { x0, y0, size, first } = grid;
    bucket.fill(-1);
    const list = (j: number, c: number, r: number) => {
      const b = grid.bucket(c, r);
      const head = first[b];
      previous[j] = -1;
      next[j] = head;
      if (head >= 0) previous[head] = j;
      first[b] = j;
      column[j] = c;
      row[j] = r;
      bucket[j] = b;
    };
    const unlist = (j: number) => {
      const b = bucket[j];
      if (b < 0) return;
      if (previous[j] >= 0) next[previous[j]] = next[j];
      else first[b] = next[j];
      if (next[j] >= 0) previous[next[j]] = previous[j];
      bucket[j] = -1;
    };
    for (let j = n - 1; j >= 0; --j)
      if (leafEntry[j] >= 0) list(j, Math.floor((px[j] - x0) / size), Math.floor((py[j] - y0) / size));

    // Whether the visit of a node at (xi, yi) with radius ri comes to the leaf at entry k.
    const comesTo = (k: number, xi: number, yi: number, ri: number) => {
      for (let q = parent[k]; q >= 0; q = parent[q]) {
        const r = ri + discRadius[q];
        if (bx0[q] > xi + r || bx1[q] < xi - r || by0[q] > yi + r || by1[q] < yi - r) return false;
      }
      return true;
    };

    for (let i = 0; i < n; ++i) {
      // Only the nodes after i are pushed in its turn.
      unlist(i);
      const ri = radii[i];
      const xi = x[i] + vx[i];
      const yi = y[i] + vy[i];
      if (!(Math.abs(xi) < Infinity && Math.abs(yi) < Infinity)) continue;
      let found = 0;
      const reach = ri + largest + rounding;
      const c0 = Math.floor((xi - reach - x0) / size);
      const c1 = Math.floor((xi + reach - x0) / size);
      const r0 = Math.floor((yi - reach - y0) / size);
      const r1 = Math.floor((yi + reach - y0) / size);
      for (let r = r0; r <= r1; ++r) {
        for (let c = c0; c <= c1; ++c) {
          for (let j = first[grid.bucket(c, r)]; j >= 0; j = next[j]) {
            if (column[j] !== c || row[j] !== r) continue;
            const rr = ri + radii[j];
            const dx = xi - x[j] - vx[j];
            const dy = yi - y[j] - vy[j];
            if (!(dx * dx + dy * dy < rr * rr)) continue;
            // Overlapping from where the tree has it: every quadrant above it is within reach.
            const sx = xi - px[j];
            const sy = yi - py[j];
            const surely = rr - rounding;
            if (!(surely > 0 && sx * sx + sy * sy < surely * surely) && !comesTo(leafEntry[j], xi, yi, ri)) continue;
            if (found === this.found.length) {
              const grown = new Float64Array(2 * found);
              grown.set(this.found);
              this.found = grown;
            }
            this.found[found++] = leafEntry[j] * 2097152 + j;
          }
        }
      }
      const keys = this.found;
      // Shell's sort, by gaps of 3k + 1: few keys, often nearly in order.
      let gap = 1;
      while (gap < found / 3) gap = 3 * gap + 1;
      for (; gap >= 1; gap = (gap - 1) / 3)
        for (let f = gap; f < found; ++f) {
          const key = keys[f];
          let g = f - gap;
          for (; g >= 0 && keys[g] > key; g -= gap) keys[g + gap] = keys[g];
          keys[g + gap] = key;
        }
      for (let f = 0; f < found; ++f) {
        const key = keys[f];
        const j = key - Math.floor(key / 2097152) * 2097152;
        if (!this.push(i, j, xi, yi, x, y, vx, vy, jiggle)) continue;
        // Listed again where it is headed now.
        const c = Math.floor((x[j] + vx[j] - x0) / size);
        const r = Math.floor((y[j] + vy[j] - y0) / size);
        if (c !== column[j] || r !== row[j]) {
          unlist(j);
          list(j, c, r);
        }
      }
    }
  }
}

/** Grows a per-quadrant array to the tree's capacity. */
const sized = (array: Float64Array<ArrayBuffer>, tree: Quadtree): Float64Array<ArrayBuffer> =>
  array.length >= tree.capacity ? array : new Float64Array(tree.capacity);

/** Runs the simulation for its ticks from its start positions and answers the end positions, interleaved. */
export function simulate(sim: Simulation): Float64Array {
  const steps = simulationSteps(sim);
  for (let step = steps.next(); ; step = steps.next(false)) if (step.done) return step.value;
}

/** The state of a tick before its many-body force: the positions and the velocities it adds to. */
export interface ManyBodyStep {
  tick: number;
  alpha: number;
  x: Float64Array;
  y: Float64Array;
  vx: Float64Array;
  vy: Float64Array;
}

/**
 * `simulate` in steps: before each tick's many-body force the generator
 * yields the state, and the caller answers true when it has added the
 * force itself (as `ManyBody` adds it), false to leave it to the generator.
 */
export function* simulationSteps(sim: Simulation): Generator<ManyBodyStep, Float64Array, boolean> {
  const n = sim.r.length;
  const x = new Float64Array(n);
  const y = new Float64Array(n);
  const vx = new Float64Array(n);
  const vy = new Float64Array(n);
  for (let i = 0; i < n; ++i) {
    x[i] = sim.xy[2 * i];
    y[i] = sim.xy[2 * i + 1];
    if (isNaN(x[i]) || isNaN(y[i])) {
      const radius = initialRadius * Math.sqrt(0.5 + i);
      const angle = i * initialAngle;
      x[i] = radius * Math.cos(angle);
      y[i] = radius * Math.sin(angle);
    }
  }
  const random = lcg();
  const jiggle = () => (random() - 0.5) * 1e-6;

  const manyBody = new ManyBody(n, +sim.charge);

  // Links: each end's count of links, the share of the pull its target takes, strength and resting length.
  const m = sim.kinds.length;
  const source = new Int32Array(m);
  const target = new Int32Array(m);
  const count = new Float64Array(n);
  for (let k = 0; k < m; ++k) {
    source[k] = sim.ends[2 * k];
    target[k] = sim.ends[2 * k + 1];
    if (source[k] < 0 || source[k] >= n || target[k] < 0 || target[k] >= n)
      throw new Error(`node not found: ${source[k]}, ${target[k]}`);
    count[source[k]] += 1;
    count[target[k]] += 1;
  }
  const bias = new Float64Array(m);
  const linkStrength = new Float64Array(m);
  const linkDistance = new Float64Array(m);
  for (let k = 0; k < m; ++k) {
    bias[k] = count[source[k]] / (count[source[k]] + count[target[k]]);
    const kind = sim.linkKinds[sim.kinds[k]];
    linkStrength[k] = +kind.forca;
    linkDistance[k] = +kind.distance;
  }

  // Collisions.
  const radii = new Float64Array(n);
  for (let i = 0; i < n; ++i) radii[i] = +(sim.r[i] + sim.collisionGap);
  const collisions = new Collisions(radii);

  let alpha = 1;
  for (let tick = 0; tick < sim.ticks; ++tick) {
    alpha += (0 - alpha) * alphaDecay;

    // Many-body, unless the caller did it.
    if (!(yield { tick, alpha, x, y, vx, vy })) {
      manyBody.prepare(x, y);
      manyBody.apply(x, y, vx, vy, 0, n, 0, alpha, jiggle);
    }

    // Links.
    for (let k = 0; k < m; ++k) {
      const s = source[k];
      const t = target[k];
      let dx = x[t] + vx[t] - x[s] - vx[s] || jiggle();
      let dy = y[t] + vy[t] - y[s] - vy[s] || jiggle();
      let l = Math.sqrt(dx * dx + dy * dy);
      l = ((l - linkDistance[k]) / l) * alpha * linkStrength[k];
      dx *= l;
      dy *= l;
      let b = bias[k];
      vx[t] -= dx * b;
      vy[t] -= dy * b;
      b = 1 - b;
      vx[s] += dx * b;
      vy[s] += dy * b;
    }

    // Centring, at strength 1.
    if (n > 0) {
      let sx = 0;
      let sy = 0;
      for (let i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
      }
      sx = sx / n - sim.center.x;
      sy = sy / n - sim.center.y;
      for (let i = 0; i < n; ++i) {
        x[i] -= sx;
        y[i] -= sy;
      }
    }

    collisions.apply(x, y, vx, vy, jiggle);

    for (let i = 0; i < n; ++i) {
      x[i] += vx[i] *= velocityDecay;
      y[i] += vy[i] *= velocityDecay;
    }
  }

  const out = new Float64Array(2 * n);
  for (let i = 0; i < n; ++i) {
    out[2 * i] = x[i];
    out[2 * i + 1] = y[i];
  }
  return out;
}
