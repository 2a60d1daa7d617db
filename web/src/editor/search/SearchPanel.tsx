// The search page of the open world: one field, category pills, and the
// title, content and tag results side by side in three blocks.

import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Check } from "lucide-react";
import { useMessages } from "../../i18n";
import { kestrelStore, navigationStore, type World } from "../../store";
import { announce } from "../../ui/announcer";
import { buttonRoleProps } from "../../ui/interaction";
import {
  answerResults,
  buildSearchRecords,
  byCategory,
  highlightSegments,
  resultRanges,
  snippetSegments,
  type SearchContentItem,
  type SearchResult,
  type SearchTagItem,
  type SearchTitleItem,
  type TextSegment,
} from "./search";
import { SearchRunner, type ShownSearch } from "./searchRunner";
import { byId } from "../worldLookup";
import "../pages.css";

export function HighlightedText({ segments }: { segments: readonly TextSegment[] }) {
  return <>{segments.map((s, i) => (s.highlighted ? <mark key={i}>{s.text}</mark> : <span key={i}>{s.text}</span>))}</>;
}

function openResult(item: { type: "chapter" | "entity"; id: string }) {
  const nav = navigationStore.getState();
  if (item.type === "chapter") nav.requestChapter(item.id);
  else nav.requestEntity(item.id);
}

const flat = { margin: 0 };

/**
 * The three blocks of results. They change only with the results on show
 * (and the selection), not with each key typed while a search runs.
 */
const ResultBlocks = memo(function ResultBlocks({
  titles,
  contents,
  tags,
  answered,
  categories,
}: {
  titles: SearchResult<SearchTitleItem>[];
  contents: SearchResult<SearchContentItem>[];
  tags: SearchResult<SearchTagItem>[];
  /** The query the results answer. */
  answered: string;
  categories: World["categories"];
}) {
  const t = useMessages();

  const titleRow = (r: SearchResult<SearchTitleItem>) => {
    const item = r.item;
    const category = item.categoryId === null ? undefined : byId(categories, item.categoryId);
    const label = item.type === "chapter" ? t.search.chapter : (category?.name ?? "?");
    return (
      <div
        key={`${item.type}-${item.id}`}
        className="search-result-row"
        {...buttonRoleProps(() => openResult(item))}
        onClick={() => openResult(item)}
      >
        <span className="category-dot" style={category ? { background: category.color } : undefined} />
        <span className="search-result-title">
          <HighlightedText segments={highlightSegments(item.title, resultRanges(r))} /> <em>· {label}</em>
        </span>
      </div>
    );
  };

  const contentRow = (r: SearchResult<SearchContentItem>) => {
    const item = r.item;
    return (
      <div
        key={`${item.type}-${item.id}`}
        className="search-content-row"
        {...buttonRoleProps(() => openResult(item))}
        onClick={() => openResult(item)}
      >
        <div className="backlink-source">{item.sourceTitle}</div>
        <div className="search-snippet">
          "<HighlightedText segments={snippetSegments(item.text, resultRanges(r))} />"
        </div>
      </div>
    );
  };

  const block = (name: string, count: string, rows: ReactNode, empty: string | null) => (
    <div className="search-block">
      <div className="search-block-header">
        <span className="form-label" style={flat}>
          {name}
        </span>
        <span className="search-block-count">{count}</span>
      </div>
      {rows}
      {empty !== null && <p className="placeholder-note">{empty}</p>}
    </div>
  );

  return (
    <>
      {block(
        t.search.titles,
        t.search.results(titles.length),
        titles.map(titleRow),
        titles.length ? null : t.search.noTitleMatch(answered),
      )}
      {block(
        t.search.content,
        t.search.snippets(contents.length),
        contents.map(contentRow),
        contents.length ? null : t.search.noContentMatch(answered),
      )}
      {block(
        t.search.tags,
        t.search.results(tags.length),
        <div className="sidebar-tags">
          {tags.map((r) => (
            <span key={r.item.id} className="tag-chip">
              <HighlightedText segments={highlightSegments(r.item.name, resultRanges(r))} />
            </span>
          ))}
        </div>,
        tags.length ? null : t.search.noTagMatch(answered),
      )}
    </>
  );
});

export function SearchPanel() {
  const t = useMessages();
  const world = kestrelStore((s) => s.kestrel);
  const [query, setQuery] = useState("");
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set());
  const records = useMemo(() => (world ? buildSearchRecords(world) : null), [world]);
  const effective = query.trim();

  // The search runs in a worker: the field and the page stay live while it
  // does, and the results on show are those of the last answer (marked busy
  // until the newest query's answer has come).
  const [shown, setShown] = useState<ShownSearch | null>(null);
  const runner = useRef<SearchRunner | null>(null);
  useEffect(() => {
    const r = new SearchRunner(setShown);
    runner.current = r;
    return () => {
      r.dispose();
      runner.current = null;
    };
  }, []);
  useEffect(() => {
    if (records) runner.current?.setRecords(records);
  }, [records]);
  useEffect(() => {
    if (records && effective) runner.current?.search(effective);
  }, [records, effective]);
  const current = shown !== null && shown.records === records && shown.query === effective;

  const found = useMemo(() => (shown ? answerResults(shown.records, shown.answer) : null), [shown]);
  const titles = useMemo(() => (found ? byCategory(found.titles, selection) : []), [found, selection]);
  const contents = useMemo(() => (found ? byCategory(found.contents, selection) : []), [found, selection]);
  const tags = useMemo(() => found?.tags ?? [], [found]);
  // The query the results on show answer.
  const answered = shown?.query ?? effective;

  // The counts of the newest answer are said as they come.
  const counts =
    current && effective !== ""
      ? `${t.search.titles}: ${t.search.results(titles.length)} · ${t.search.content}: ${t.search.snippets(contents.length)} · ${t.search.tags}: ${t.search.results(tags.length)}`
      : null;
  useEffect(() => {
    if (counts !== null) announce(counts);
  }, [counts]);

  if (!world) return null;

  const toggle = (id: string) =>
    setSelection((s) => {
      const next = new Set(s);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  return (
    <div className="search-panel">
      <h1 className="visually-hidden">{t.sidebar.search}</h1>
      <input
        className="search-input"
        value={query}
        placeholder={t.search.placeholder}
        aria-label={t.search.placeholder}
        autoFocus
        onChange={(e) => setQuery(e.target.value)}
      />
      <div className="search-filters">
        <span className="form-label" style={flat}>
          {t.search.category}
        </span>
        <button
          type="button"
          className={selection.size === 0 ? "filter-pill active" : "filter-pill"}
          aria-pressed={selection.size === 0}
          onClick={() => setSelection(new Set())}
        >
          {t.search.all}
        </button>
        {world.categories.map((c) => {
          const on = selection.has(c.id);
          return (
            <button
              key={c.id}
              type="button"
              className="filter-pill"
              aria-pressed={on}
              style={on ? { background: c.color, color: "#fff" } : undefined}
              onClick={() => toggle(c.id)}
            >
              {c.name}
              {on && <Check size={11} aria-hidden />}
            </button>
          );
        })}
      </div>
      {effective === "" ? (
        <p className="placeholder-note">{t.search.prompt}</p>
      ) : shown === null ? (
        <div className="search-results" aria-busy />
      ) : (
        <div className="search-results" aria-busy={!current}>
          <ResultBlocks
            titles={titles}
            contents={contents}
            tags={tags}
            answered={answered}
            categories={world.categories}
          />
        </div>
      )}
    </div>
  );
}

export default SearchPanel;
