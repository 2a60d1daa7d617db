// Share cards: what a card says (a quote, an entry, a milestone, a saved
// excerpt), how it is painted, and the dialog that saves it as a PNG image.
// The editors and the overview show the dialog.

export { ShareCardModal, type ShareCardModalProps } from "./ShareCardModal";
export {
  cardContentFromExcerpt,
  entityCardContent,
  excerptDisplayText,
  milestoneCardContent,
  quoteCardContent,
  type ShareCardContent,
} from "./shareCard";
