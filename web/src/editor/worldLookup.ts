// Look-ups by id over the open world's lists. Every mention on screen runs
// one on each change of the world, so each list is indexed once, for as long
// as the store keeps that list (see store/lookup.ts).

export { byId } from "../store/lookup";
