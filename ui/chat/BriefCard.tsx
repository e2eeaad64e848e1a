import { Check, FileText, X } from 'lucide-react';
import type { TzBrief } from '../src/types';
import { chatTexts as t } from './chatTexts';
import {
  briefFurnitureLabel,
  confidenceClass,
  confidencePercent,
  formatBriefDimensions,
} from './chatRules';

export interface BriefCardProps {
  brief: TzBrief;
  sourceName: string;
  onUse: () => void;
  onDismiss: () => void;
}

const nonEmpty = (v: unknown): v is string => typeof v === 'string' && v !== '';

function Cell({ label, value, strong }: { label: string; value: string; strong?: boolean }) {
  return (
    <div>
      <span className="text-muted">{label}</span> <span className={strong ? 'font-medium' : undefined}>{value}</span>
    </div>
  );
}

export function BriefCard({ brief, sourceName, onUse, onDismiss }: BriefCardProps) {
  // A brief may lack members the service normally sends: show what there is.
  const confidence = typeof brief.confidence === 'number' ? brief.confidence : 0;
  const sections = Array.isArray(brief.sections) ? brief.sections : [];
  const features = Array.isArray(brief.features) ? brief.features : [];
  const constraints = Array.isArray(brief.constraints) ? brief.constraints : [];
  const materials = brief.materials ?? {};

  return (
    <div className="rounded-lg border border-accent/40 bg-panel p-3 space-y-2 text-sm" data-testid="brief-card">
      <div className="flex items-center justify-between gap-2">
        <div className="flex items-center gap-2 min-w-0">
          <FileText size={16} className="text-accent shrink-0" />
          <span className="text-muted">{t.briefTitle}</span>
          <span className="font-medium truncate">{sourceName}</span>
          <span className={`ml-2 text-xs ${confidenceClass(confidence)}`}>
            {t.confidence}
            {confidencePercent(confidence)}%
          </span>
        </div>
        <button type="button" title={t.dismiss} className="text-muted hover:text-white" onClick={onDismiss}>
          <X size={16} />
        </button>
      </div>

      <div className="grid grid-cols-2 gap-x-4 gap-y-1 text-xs">
        <Cell label={t.type} value={briefFurnitureLabel(brief.furniture_type)} strong />
        <Cell label={t.size} value={formatBriefDimensions(brief.dimensions)} strong />
        {nonEmpty(brief.style) && <Cell label={t.style} value={brief.style} />}
        {nonEmpty(brief.color) && <Cell label={t.color} value={brief.color} />}
        {nonEmpty(materials.carcass) && <Cell label={t.carcass} value={materials.carcass} />}
        {nonEmpty(materials.facade) && <Cell label={t.facade} value={materials.facade} />}
      </div>

      {sections.length > 0 && (
        <div className="text-xs">
          <div className="text-muted">{t.sections}</div>
          <ul className="list-disc pl-5">
            {sections.map((s, i) => (
              <li key={i}>
                {s.count}× {s.type}
                {nonEmpty(s.notes) ? ` — ${s.notes}` : ''}
              </li>
            ))}
          </ul>
        </div>
      )}
      {features.length > 0 && (
        <div className="text-xs">
          <span className="text-muted">{t.features}</span>
          {features.join(', ')}
        </div>
      )}
      {constraints.length > 0 && (
        <div className="text-xs">
          <span className="text-muted">{t.constraints}</span>
          {constraints.join(', ')}
        </div>
      )}
      <div className="rounded bg-black/40 p-2 text-xs italic text-white/80">{brief.summary_ru}</div>

      <div className="flex justify-end gap-2">
        <button type="button" className="btn text-xs" onClick={onDismiss}>
          {t.dismiss}
        </button>
        <button type="button" className="btn btn-primary" onClick={onUse}>
          <Check size={14} /> {t.useBrief}
        </button>
      </div>
    </div>
  );
}
