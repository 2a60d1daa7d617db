// The few texts of the publish workspace's message section that the shell
// shows itself (the Publish button and the export notices). They are read
// from the current table; until the workspace's section is part of the
// tables, the same texts are given here.

import type { MessageTable } from "../../i18n";

const own = {
  "pt-BR": {
    open: "Publicar",
    title: "Preparar publicação",
    noReviewedChapters: "Nenhum capítulo foi marcado como revisado ainda.",
    epubAndPdfPartial: "O EPUB foi salvo. O PDF não — a escolha do arquivo foi cancelada.",
  },
  "en-US": {
    open: "Publish",
    title: "Prepare publication",
    noReviewedChapters: "No chapter has been marked as reviewed yet.",
    epubAndPdfPartial: "The EPUB was saved. The PDF was not — choosing the file was cancelled.",
  },
};

export type ShellPublishText = keyof (typeof own)["pt-BR"];

export function publishText(t: MessageTable, key: ShellPublishText): string {
  const section = (t as unknown as Record<string, unknown>).publish as Record<string, unknown> | undefined;
  const text = section?.[key];
  if (typeof text === "string") return text;
  return (own[t.intlLocale as keyof typeof own] ?? own["pt-BR"])[key];
}
