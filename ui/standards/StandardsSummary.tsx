import type { Standards } from '../src/types';
import { cn } from '../src/cn';
import { GLOBAL_DEFAULT, NOT_MENTIONED_DEFAULT, summaryTexts as t } from './texts';
import { notesOf, prohibitionsOf, rowIsQuiet, summaryRows, typeSpecificEntries } from './standardsRules';

/** The five main rows, label and value; a row without a value reads `emptyText`. */
function SummaryRows({ standards, emptyText }: { standards: Standards; emptyText: string }) {
  return (
    <dl className="grid grid-cols-[auto_1fr] gap-x-6 gap-y-2 text-sm">
      {summaryRows(standards).map((row) => (
        <div key={row.label} className="contents">
          <dt className="text-muted">{row.label}</dt>
          <dd className={cn('m-0', rowIsQuiet(row) ? 'text-muted italic' : 'text-fg')}>
            {row.value ?? emptyText}
          </dd>
        </div>
      ))}
    </dl>
  );
}

/** The cards after the main rows: prohibitions, rules per kind of item, further notes. */
function SummaryExtras({ standards, mutedNotes = false }: { standards: Standards; mutedNotes?: boolean }) {
  const prohibitions = prohibitionsOf(standards);
  const kinds = typeSpecificEntries(standards);
  const notes = notesOf(standards);
  return (
    <>
      {prohibitions.length > 0 && (
        <div className="card border-red-500/40">
          <h3 className="text-sm font-semibold text-red-400 mb-2">{t.prohibitions}</h3>
          <ul className="space-y-1 text-sm">
            {prohibitions.map((p, i) => (
              <li key={i}>
                {t.bullet}
                {p}
              </li>
            ))}
          </ul>
        </div>
      )}
      {kinds.length > 0 && (
        <div className="card">
          <h3 className="text-sm font-semibold mb-3">{t.typeSpecific}</h3>
          <div className="space-y-3">
            {kinds.map(({ kind, settings }) => (
              <div key={kind}>
                <h4 className="text-xs font-semibold text-accent mb-1">{kind}</h4>
                {settings.map(([name, value]) => (
                  <div key={name} className="text-sm">
                    {name}: {value}
                  </div>
                ))}
              </div>
            ))}
          </div>
        </div>
      )}
      {notes !== null && (
        <div className="card">
          <h3 className="text-sm font-semibold mb-2">{t.notes}</h3>
          <p className={cn('text-sm whitespace-pre-line', mutedNotes && 'text-muted')}>{notes}</p>
        </div>
      )}
    </>
  );
}

export function StandardsSummary({ standards }: { standards: Standards }) {
  return (
    <div className="space-y-4" data-testid="standards-summary">
      <div className="card">
        <h3 className="text-xs uppercase tracking-wide text-muted mb-3">{t.mainHeading}</h3>
        <SummaryRows standards={standards} emptyText={GLOBAL_DEFAULT} />
      </div>
      <SummaryExtras standards={standards} />
    </div>
  );
}

/** The summary as the onboarding's review shows it: a row without a value falls to the global default. */
export function StandardsReviewSummary({ standards }: { standards: Standards }) {
  return (
    <>
      <div className="card">
        <h3 className="text-sm font-semibold mb-3">{t.reviewMainHeading}</h3>
        <SummaryRows standards={standards} emptyText={NOT_MENTIONED_DEFAULT} />
      </div>
      <SummaryExtras standards={standards} mutedNotes />
    </>
  );
}
