import { Check } from 'lucide-react';
import { PageIntro } from '../src/components/PageIntro';
import type { Standards } from '../src/types';
import { StandardsReviewSummary } from '../standards';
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
        <PageIntro icon={Check} badge={t.reviewBadge} title={t.reviewHeading} line={t.reviewLine} />
        <StandardsReviewSummary standards={standards} />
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
