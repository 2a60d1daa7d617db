// The records the page sends to `export_epub`, as the host reads them.

export interface EpubSubheading {
  title: string;
  anchor: string;
}

export interface EpubChapter {
  /** Plain text; the host escapes it. */
  title: string;
  /** The page body, an XHTML fragment. */
  xhtml: string;
  /** Left out of the request when undefined, so the host's default (true) applies. */
  inToc?: boolean;
  showTitle: boolean;
  subheadings: EpubSubheading[];
}

export interface EpubContributor {
  name: string;
  role: string;
}

/** Empty texts go as null; the host reads null as absent. */
export interface EpubMetadata {
  author: string | null;
  subtitle: string | null;
  language: string | null;
  description: string | null;
  keywords: string[];
  publishedAt: string | null;
  /** Left out when the rights value has no name. */
  license?: string | null;
  identifier: string | null;
  isbn: string | null;
  publisher: string | null;
  contributors: EpubContributor[];
  series: string | null;
  seriesIndex: number | null;
}

export interface EpubLabels {
  tableOfContents: string;
  /** The package's accessibility summary. */
  accessibilitySummary?: string;
  /** The language the summary is written in. */
  summaryLanguage?: string;
}

export interface EpubResource {
  name: string;
  mime: string;
  /** The file's bytes. */
  bytes: Uint8Array;
}
