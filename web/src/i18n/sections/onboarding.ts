import { defineSection } from "../table";

/** One step of the first-run tour, also one section of the help page. */
export interface OnboardingStep {
  id: string;
  title: string;
  body: string;
}

const pt = {
  soundsOn: "Sons ativados",
  soundsOff: "Sons desativados",
  toggleSounds: "Alternar sons",
  stepCounter: (step: number, count: number) => `Passo ${step} de ${count}`,
  skip: "Pular tour",
  back: "Voltar",
  next: "Avançar",
  finish: "Concluir",
  steps: [
    {
      id: "chapters",
      title: "Escrever capítulos",
      body: "Cada capítulo tem um editor de texto rico: títulos, negrito, itálico e citações ficam a um atalho de distância. O contador de palavras no rodapé acompanha seu progresso em tempo real.",
    },
    {
      id: "mentions",
      title: "Linkar entidades com [[",
      body: "Digite [[ em qualquer ponto do texto pra abrir o menu de entidades. Escolha uma existente ou crie uma nova já na categoria certa, sem sair do fluxo de escrita. Pra citar alguém por um apelido, escreva [[Joãozinho:: e escolha a quem isso se refere: a frase mostra o apelido e o link vai pra ficha certa.",
    },
    {
      id: "relations",
      title: "Relações tipadas",
      body: 'Na página de qualquer entidade, adicione relações com rótulo próprio — "filho de", "governa", "alia-se a". A relação aparece automaticamente nos dois lados do vínculo.',
    },
    {
      id: "backlinks",
      title: "Backlinks e linha do tempo",
      body: 'Toda entidade mostra "Mencionada em" — trechos de cada capítulo onde ela aparece — e a linha do tempo de suas aparições, sem você precisar organizar nada.',
    },
    {
      id: "tags",
      title: "Tags",
      body: "Adicione tags livres a qualquer capítulo ou entidade, com autocomplete das que você já usou. Elas aparecem como blocos na barra lateral, agrupando tudo que compartilha aquele assunto.",
    },
    {
      id: "search",
      title: "Busca avançada",
      body: "Resultados agrupados por onde a correspondência aconteceu — título, conteúdo do capítulo ou tag — com filtro por categoria de entidade.",
    },
    {
      id: "history",
      title: "Histórico de versões",
      body: "Cada capítulo e cada entidade guardam versões anteriores com diff visual. Restaure qualquer uma com um clique, sem perder a atual.",
    },
    {
      id: "epub",
      title: "Exportar como EPUB",
      body: "Gere um .epub com todos os capítulos, capa e metadados do livro. Cada personagem, lugar ou objeto mencionado vira uma nota: no leitor, tocar no nome abre a explicação ali mesmo, sem sair da página.",
    },
    {
      id: "book",
      title: "Publicar o livro",
      body: "O botão Publicar, na barra de título, reúne tudo que vira arquivo: nome, sinopse e metadados, a capa que você monta arrastando o título, quais capítulos entram e em que ordem, e o formato. Exportar fica sempre à mão, de qualquer uma dessas quatro partes. O livro sai em EPUB para os leitores, Markdown para quem quer texto puro, DOCX para quem vai revisar e PDF para a gráfica.",
    },
    {
      id: "overview",
      title: "Ver o mundo por inteiro",
      body: 'Em "Visão geral", na barra lateral, o Kestrelon mostra o que dá pra fazer hoje — uma entidade muito mencionada que ficou sem descrição, alguém criado que ainda não apareceu. E em "Mapa de conexões" esse mesmo mundo vira desenho: cada entidade é um ponto, cada relação é um fio. Foque numa entidade pra ver só a vizinhança dela, abra o mundo todo pra achar quem ficou sem ligação nenhuma e quais entidades são pontes, ou olhe por capítulo pra enxergar quem aparece junto de quem.',
    },
    {
      id: "share",
      title: "Compartilhar um trecho",
      body: "Selecione uma passagem no editor e clique em Compartilhar pra gerar uma imagem dela, em formato de story ou post, com quatro temas. Entidades e observações do mundo também viram imagem. Tudo é gerado no seu computador — nada é enviado pra lugar nenhum.",
    },
    {
      id: "sound",
      title: "Sons ao salvar e exportar",
      body: "O Kestrelon toca um som leve ao salvar e ao exportar um EPUB. Se preferir silêncio, desative aqui — a preferência fica salva.",
    },
  ] as readonly OnboardingStep[],
};

const en: typeof pt = {
  soundsOn: "Sounds on",
  soundsOff: "Sounds off",
  toggleSounds: "Toggle sounds",
  stepCounter: (step: number, count: number) => `Step ${step} of ${count}`,
  skip: "Skip tour",
  back: "Back",
  next: "Next",
  finish: "Finish",
  steps: [
    {
      id: "chapters",
      title: "Writing chapters",
      body: "Every chapter has a rich text editor: headings, bold, italics and quotes are a shortcut away. The word counter in the footer follows your progress as you type.",
    },
    {
      id: "mentions",
      title: "Link entries with [[",
      body: "Type [[ anywhere in the text to open the entry menu. Pick an existing one or create a new one already in the right category, without leaving the flow of writing. To refer to someone by a nickname, type [[Johnny:: and pick who it points to: the sentence shows the nickname and the link goes to the right entry.",
    },
    {
      id: "relations",
      title: "Labelled relationships",
      body: 'On the page of any entry, add relationships with your own labels — "child of", "rules", "allied with". The relationship appears automatically on both sides of the link.',
    },
    {
      id: "backlinks",
      title: "Backlinks and timeline",
      body: 'Every entry shows "Mentioned in" — passages from each chapter where it appears — and the timeline of its appearances, with nothing for you to organise.',
    },
    {
      id: "tags",
      title: "Tags",
      body: "Add free-form tags to any chapter or entry, with autocomplete from the ones you have used. They appear as blocks in the sidebar, gathering everything that shares a subject.",
    },
    {
      id: "search",
      title: "Advanced search",
      body: "Results grouped by where the match happened — title, chapter content or tag — with a filter by entry category.",
    },
    {
      id: "history",
      title: "Version history",
      body: "Every chapter and every entry keeps earlier versions with a visual diff. Restore any of them in one click, without losing the current one.",
    },
    {
      id: "epub",
      title: "Export as EPUB",
      body: "Produce an .epub with every chapter, a cover and the book metadata. Each character, place or object mentioned becomes a note: in the reader, tapping the name opens the explanation right there, without leaving the page.",
    },
    {
      id: "book",
      title: "Publishing the book",
      body: "The Publish button in the title bar gathers everything that becomes a file: name, synopsis and metadata, the cover you build by dragging the title, which chapters go in and in what order, and the format. Exporting is always at hand, from any of those four parts. The book comes out as EPUB for readers, Markdown for plain text, DOCX for whoever is revising it and PDF for the printer.",
    },
    {
      id: "overview",
      title: "Seeing the whole world",
      body: 'Under "Overview" in the sidebar, Kestrelon shows what you could do today — an entry mentioned everywhere that has no description, someone you created who has not appeared yet. And under "Connection map" that same world becomes a drawing: every entry a dot, every relation a thread. Focus on one entry to see just its neighbourhood, open the whole world to find who has no connection at all and which entries are bridges, or look chapter by chapter to see who turns up alongside whom.',
    },
    {
      id: "share",
      title: "Share a passage",
      body: "Select a passage in the editor and click Share to turn it into an image, as a story or a post, in four themes. Entries and observations about your world become images too. Everything is generated on your own computer — nothing is sent anywhere.",
    },
    {
      id: "sound",
      title: "Sounds on save and export",
      body: "Kestrelon plays a soft sound when you save and when you export an EPUB. If you prefer silence, turn it off here — the preference is remembered.",
    },
  ],
};

export default defineSection("onboarding", pt, en);

declare module "../table" {
  interface MessageSections {
    onboarding: typeof pt;
  }
}
