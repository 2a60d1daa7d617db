import { defineSection } from "../table";

const pt = {
  title: "Erro",
  open: "Não foi possível abrir o arquivo",
  save: "Não foi possível salvar",
  duplicate: "Não foi possível duplicar",
  remove: "Não foi possível excluir",
  export: "Não foi possível exportar",
  androidAccessLost:
    "o Android retirou o acesso a este arquivo quando o app foi fechado. Use Abrir e escolha o arquivo de novo — ele continua inteiro, e nada do que você escreveu se perdeu.",
  fileNotWorld:
    "o arquivo está danificado ou não é um mundo do Kestrelon: o texto dele não está no formato em que os mundos são salvos.",
  fileNoVersion: "o arquivo não diz em que versão do formato foi salvo, então não é um mundo do Kestrelon.",
  fileVersion: (found: string) =>
    `o arquivo está na versão ${found} do formato, que esta versão do Kestrelon não sabe ler.`,
  fileNoWorld: "o arquivo não contém nenhum mundo.",
  fileDamaged: (part: string) => `o mundo do arquivo está danificado: ${part} está ausente ou ilegível.`,
  /** A record of a list that cannot be read: the record's kind and its place in the list, from 1. */
  fileRecordDamaged: (record: string, position: number) =>
    `o mundo do arquivo está danificado: ${record} nº ${position} está ilegível.`,
  /** Two records of one list with the same identifier. */
  fileSameId: (records: string) => `o mundo do arquivo está danificado: dois ${records} têm o mesmo identificador.`,
  /** The members of a world that the opening checks, as `fileDamaged` names them. */
  worldPart: {
    categories: "a lista de categorias",
    entities: "a lista de entidades",
    chapters: "a lista de capítulos",
    tags: "a lista de tags",
    id: "o identificador",
    name: "o nome",
    createdAt: "a data de criação",
    updatedAt: "a data da última alteração",
    description: "a sinopse",
    metadata: "a ficha do livro",
    cover: "a capa",
    publish: "a configuração de publicação",
    worldMap: "o mapa do mundo",
    writingStats: "o registro de escrita",
    versionSnapshots: "o histórico de versões",
    sharedExcerpts: "a lista de trechos compartilhados",
  },
  /** One record of each list, as `fileRecordDamaged` names it. */
  worldRecord: { categories: "a categoria", entities: "a entidade", chapters: "o capítulo", tags: "a tag" },
  /** Records of each list, as `fileSameId` names them. */
  worldRecords: {
    categories: "registros de categoria",
    entities: "registros de entidade",
    chapters: "registros de capítulo",
    tags: "registros de tag",
  },
};

const en: typeof pt = {
  title: "Error",
  open: "Could not open the file",
  save: "Could not save",
  duplicate: "Could not duplicate",
  remove: "Could not delete",
  export: "Could not export",
  androidAccessLost:
    "Android withdrew access to this file when the app closed. Use Open and pick the file again — it is still whole, and nothing you wrote was lost.",
  fileNotWorld: "the file is damaged or is not a Kestrelon world: its text is not in the form worlds are saved in.",
  fileNoVersion: "the file does not say which version of the format it was saved in, so it is not a Kestrelon world.",
  fileVersion: (found: string) =>
    `the file is in version ${found} of the format, which this version of Kestrelon cannot read.`,
  fileNoWorld: "the file holds no world.",
  fileDamaged: (part: string) => `the world in the file is damaged: ${part} is missing or unreadable.`,
  fileRecordDamaged: (record: string, position: number) =>
    `the world in the file is damaged: its ${record} number ${position} is unreadable.`,
  fileSameId: (records: string) => `the world in the file is damaged: two of its ${records} have the same identifier.`,
  worldPart: {
    categories: "its list of categories",
    entities: "its list of entries",
    chapters: "its list of chapters",
    tags: "its list of tags",
    id: "its identifier",
    name: "its name",
    createdAt: "its creation date",
    updatedAt: "the date of its last change",
    description: "its synopsis",
    metadata: "its book details",
    cover: "its cover",
    publish: "its publishing set-up",
    worldMap: "its world map",
    writingStats: "its writing record",
    versionSnapshots: "its version history",
    sharedExcerpts: "its list of shared excerpts",
  },
  worldRecord: { categories: "category", entities: "entry", chapters: "chapter", tags: "tag" },
  worldRecords: { categories: "categories", entities: "entries", chapters: "chapters", tags: "tags" },
};

export default defineSection("errors", pt, en);

declare module "../table" {
  interface MessageSections {
    errors: typeof pt;
  }
}
