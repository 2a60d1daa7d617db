// The metadata form: title, authorship, language, date, series, identifier,
// synopsis, keywords, publisher and rights, each written to the world as it
// is typed.

import { useState, type KeyboardEvent } from "react";
import { useMessages } from "../../i18n";
import { kestrelStore } from "../../store/kestrelStore";
import { cutText } from "../../store/text";
import type { BookMetadata, Contributor, ContributorRole, RightsId } from "../../store/records";
import { generateSynopsis, getBookIdentifier, synopsisMaxLength } from "../templates";
import { PublishChip, PublishField, PublishTextInput } from "./controls";
import type { PublishSectionProps } from "./PublishPage";

export const contributorRoles: readonly ContributorRole[] = ["author", "illustrator", "translator"];
export const rightsOptions: readonly RightsId[] = ["reserved", "ccBy", "ccByNc", "ccBySa", "publicDomain"];

const hasText = (value: string | undefined) => (value ?? "").trim() !== "";

/** The volume control's value as stored: no value for an empty or invalid entry. */
export function parseSeriesIndex(value: string): number | undefined {
  if (value.trim() === "") return undefined;
  const n = Number(value);
  return Number.isFinite(n) ? n : undefined;
}

/** The chip input's Enter: appends the trimmed text; false (nothing to add) for a blank one. */
function chipEnter(e: KeyboardEvent<HTMLInputElement>, draft: string, add: (text: string) => void, clear: () => void) {
  if (e.key !== "Enter") return;
  const text = draft.trim();
  if (!text) return;
  e.preventDefault();
  add(text);
  clear();
}

export function PublishMetadataSection({ kestrel, settings }: PublishSectionProps) {
  const t = useMessages();
  const f = t.publish.fields;
  const metadata: BookMetadata = kestrel.metadata ?? {};
  const [contributorDraft, setContributorDraft] = useState("");
  const [keywordDraft, setKeywordDraft] = useState("");
  const [synopsisDraft, setSynopsisDraft] = useState<string | null>(null);
  const [isbnMode, setIsbnMode] = useState(() => hasText(kestrel.metadata?.isbn));

  const store = kestrelStore.getState;
  const write = (fields: Partial<BookMetadata>) => store().updateKestrelMetadata(fields);
  const setName = (name: string) => store().renameKestrel(name, store().kestrel?.description);
  const setDescription = (description: string) => store().renameKestrel(store().kestrel?.name ?? "", description);

  const contributors = metadata.contributors ?? [];
  const keywords = metadata.keywords ?? [];
  const writeContributors = (list: Contributor[]) => write({ contributors: list });
  const description = kestrel.description ?? "";

  return (
    <div className="publish-form">
      <div className="publish-grid">
        <PublishField label={f.title}>
          <PublishTextInput face="serif" value={kestrel.name} onChange={setName} />
        </PublishField>
        <PublishField label={f.subtitle}>
          <PublishTextInput
            face="serif"
            placeholder={f.subtitlePlaceholder}
            value={metadata.subtitle}
            onChange={(subtitle) => write({ subtitle })}
          />
        </PublishField>
        <PublishField label={f.author}>
          <PublishTextInput value={metadata.author} onChange={(author) => write({ author })} />
          <div className="publish-chip-row">
            {contributors.map((c, i) => (
              <span key={i} className="publish-contributor">
                <PublishChip
                  label={`${c.name} · ${t.publish.contributorRole[c.role] ?? c.role}`}
                  onRemove={() => writeContributors(contributors.filter((_, j) => j !== i))}
                />
                <select
                  className="publish-role-select"
                  aria-label={t.publish.contributorRole[c.role] ?? c.role}
                  value={c.role}
                  onChange={(e) => {
                    const role = e.currentTarget.value as ContributorRole;
                    writeContributors(contributors.map((item, j) => (j === i ? { ...item, role } : item)));
                  }}
                >
                  {contributorRoles.map((role) => (
                    <option key={role} value={role}>
                      {t.publish.contributorRole[role]}
                    </option>
                  ))}
                </select>
              </span>
            ))}
            <input
              type="text"
              className="publish-chip-input"
              placeholder={f.addContributor}
              value={contributorDraft}
              onChange={(e) => setContributorDraft(e.currentTarget.value)}
              onKeyDown={(e) =>
                chipEnter(
                  e,
                  contributorDraft,
                  (name) => writeContributors([...contributors, { name, role: "author" }]),
                  () => setContributorDraft(""),
                )
              }
            />
          </div>
        </PublishField>
        <div className="publish-grid-pair">
          <PublishField label={f.language}>
            <PublishTextInput
              placeholder={t.settings.languagePlaceholder}
              value={metadata.language}
              onChange={(language) => write({ language })}
            />
          </PublishField>
          <PublishField label={f.publishedAt}>
            <input
              type="date"
              className={metadata.publishedAt ? "publish-input" : "publish-input date-empty"}
              value={metadata.publishedAt ?? ""}
              onChange={(e) => write({ publishedAt: e.currentTarget.value })}
            />
          </PublishField>
        </div>
        <PublishField label={f.series}>
          <div className="publish-series-row">
            <PublishTextInput
              placeholder={f.seriesPlaceholder}
              value={metadata.series}
              onChange={(series) => write({ series })}
            />
            <span className="publish-series-index">
              {f.seriesIndex}
              <SeriesIndexInput value={metadata.seriesIndex} onChange={(seriesIndex) => write({ seriesIndex })} />
            </span>
          </div>
        </PublishField>
        <PublishField
          label={f.identifier}
          action={
            <button
              type="button"
              className="publish-inline-action"
              aria-label={isbnMode ? f.useUuid : f.useIsbn}
              onClick={(e) => {
                e.preventDefault();
                if (isbnMode) write({ isbn: "" });
                setIsbnMode(!isbnMode);
              }}
            >
              {isbnMode ? f.useUuid : f.useIsbn}
            </button>
          }
        >
          {isbnMode ? (
            <PublishTextInput
              face="mono"
              placeholder={f.isbnPlaceholder}
              value={metadata.isbn}
              onChange={(isbn) => write({ isbn })}
            />
          ) : (
            <span className="publish-static mono">{getBookIdentifier(kestrel) ?? f.generatedOnExport}</span>
          )}
        </PublishField>
      </div>

      <PublishField
        wide
        label={f.synopsis}
        action={
          <>
            <span className="publish-counter">{f.synopsisCount(description.length, synopsisMaxLength)}</span>
            <button
              type="button"
              className="publish-inline-action"
              aria-label={f.generateSynopsis}
              onClick={(e) => {
                e.preventDefault();
                setSynopsisDraft(generateSynopsis(kestrel, settings));
              }}
            >
              {f.generateSynopsis}
            </button>
          </>
        }
      >
        <textarea
          className="publish-textarea"
          maxLength={synopsisMaxLength}
          placeholder={t.settings.synopsisPlaceholder}
          value={description}
          onChange={(e) => setDescription(e.currentTarget.value)}
        />
      </PublishField>

      {synopsisDraft !== null && (
        <div className="publish-draft">
          <textarea
            className="publish-textarea"
            value={synopsisDraft}
            onChange={(e) => setSynopsisDraft(e.currentTarget.value)}
          />
          <div className="publish-draft-actions">
            <button type="button" className="form-button-secondary" onClick={() => setSynopsisDraft(null)}>
              {t.common.cancel}
            </button>
            <button
              type="button"
              className="form-button-primary"
              onClick={() => {
                setDescription(cutText(synopsisDraft, synopsisMaxLength));
                setSynopsisDraft(null);
              }}
            >
              {t.common.confirm}
            </button>
          </div>
        </div>
      )}

      <div className="publish-block">
        <span className="publish-field-label">{f.keywords}</span>
        <div className="publish-chip-row">
          {keywords.map((k, i) => (
            <PublishChip key={i} label={k} onRemove={() => write({ keywords: keywords.filter((_, j) => j !== i) })} />
          ))}
          <input
            type="text"
            className="publish-chip-input"
            placeholder={f.addKeyword}
            value={keywordDraft}
            onChange={(e) => setKeywordDraft(e.currentTarget.value)}
            onKeyDown={(e) =>
              chipEnter(
                e,
                keywordDraft,
                (k) => write({ keywords: [...keywords, k] }),
                () => setKeywordDraft(""),
              )
            }
          />
        </div>
      </div>

      <div className="publish-grid-pair narrow">
        <PublishField label={f.publisher}>
          <PublishTextInput
            placeholder={f.publisherPlaceholder}
            value={metadata.publisher}
            onChange={(publisher) => write({ publisher })}
          />
        </PublishField>
        <PublishField label={f.rights}>
          <select
            className="publish-input"
            value={metadata.rights && rightsOptions.includes(metadata.rights) ? metadata.rights : "reserved"}
            onChange={(e) => write({ rights: e.currentTarget.value as RightsId })}
          >
            {rightsOptions.map((r) => (
              <option key={r} value={r}>
                {t.publish.rightsName[r]}
              </option>
            ))}
          </select>
        </PublishField>
      </div>
    </div>
  );
}

/** The volume number; an empty or invalid entry removes it. */
function SeriesIndexInput({
  value,
  onChange,
}: {
  value: number | undefined;
  onChange(value: number | undefined): void;
}) {
  return (
    <input
      type="number"
      className="publish-input narrow"
      min={1}
      value={value === undefined ? "" : String(value)}
      onChange={(e) => onChange(parseSeriesIndex(e.currentTarget.value))}
    />
  );
}
