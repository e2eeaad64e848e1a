import { Check } from 'lucide-react';
import type { Standards } from '../src/types';
import { SummaryExtras, SummaryRows } from '../standards/StandardsSummary';
import { NOT_MENTIONED_DEFAULT, summaryTexts } from '../standards/texts';
import { onboardingTexts as t } from './texts';

export function StandardsReview({
  standards,
  rawText,
  onDone,
}: {
  standards: Standards;
  rawText: string;
  onDone: () => void;
}) {
  return (
    <div className="h-full overflow-y-auto">
      <div className="max-w-2xl mx-auto px-6 py-10 space-y-6">
        <div className="space-y-2">
          <div className="inline-flex items-center gap-1 text-xs uppercase tracking-wide text-accent">
            <Check size={14} /> {t.reviewBadge}
          </div>
          <h1 className="text-2xl font-bold">{t.reviewHeading}</h1>
          <p className="text-muted">{t.reviewLine}</p>
        </div>
        <div className="card">
          <h3 className="text-sm font-semibold mb-3">{summaryTexts.reviewMainHeading}</h3>
          <SummaryRows standards={standards} emptyText={NOT_MENTIONED_DEFAULT} />
        </div>
        <SummaryExtras standards={standards} mutedNotes />
        <details className="card">
          <summary className="cursor-pointer text-sm">{t.rawText}</summary>
          <pre className="mt-3 p-3 rounded border border-border text-sm whitespace-pre-wrap font-sans">{rawText}</pre>
        </details>
        <button type="button" className="btn btn-primary w-full" onClick={onDone}>
          {t.continue}
        </button>
      </div>
    </div>
  );
}
