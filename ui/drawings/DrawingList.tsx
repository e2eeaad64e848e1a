import { useState } from 'react';
import { CircleCheck, CircleX, Clock, FileText, Plus, Search } from 'lucide-react';
import { cn } from '../src/cn';
import { drawingCounts, formatDrawingDate, SAMPLE_DRAWINGS, searchDrawings, type DrawingStatus } from './drawings';
import { drawingsTexts as t } from './texts';

function StatusLine({ status }: { status: DrawingStatus }) {
  if (status === 'approved') {
    return (
      <span className="inline-flex items-center gap-1">
        <CircleCheck size={12} className="text-accent" /> {t.statusApproved}
      </span>
    );
  }
  if (status === 'draft') {
    return (
      <span className="inline-flex items-center gap-1">
        <Clock size={12} className="text-muted" /> {t.statusDraft}
      </span>
    );
  }
  if (status === 'error') {
    return (
      <span className="inline-flex items-center gap-1">
        <CircleX size={12} className="text-red-400" /> {t.statusError}
      </span>
    );
  }
  return null;
}

export function DrawingList({ selectedId, onSelect }: { selectedId: number | null; onSelect: (id: number) => void }) {
  const [search, setSearch] = useState('');
  const [drawings] = useState(SAMPLE_DRAWINGS);
  const shown = searchDrawings(drawings, search);
  const counts = drawingCounts(drawings);

  return (
    <div className="flex-1 min-h-0 flex flex-col">
      <div className="p-3 space-y-2">
        <div className="relative">
          <Search size={16} className="absolute left-3 top-1/2 -translate-y-1/2 text-muted pointer-events-none" />
          <input
            className="input pl-9 py-2"
            placeholder={t.search}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </div>
        <button type="button" className="btn btn-primary w-full">
          <Plus size={16} /> {t.newDrawing}
        </button>
      </div>
      <div className="flex-1 overflow-y-auto px-3 space-y-2" data-testid="drawing-rows">
        {shown.length === 0 ? (
          <div className="text-sm text-muted text-center py-8">{search !== '' ? t.nothingFound : t.noDrawings}</div>
        ) : (
          shown.map((d) => {
            const selected = d.id === selectedId;
            return (
              <button
                key={d.id}
                type="button"
                className={cn(
                  'w-full text-left flex gap-3 p-3 rounded-lg border transition-colors',
                  selected ? 'bg-accent/10 border-accent' : 'border-transparent hover:bg-fg/5',
                )}
                onClick={() => {
                  if (!selected) onSelect(d.id);
                }}
                data-drawing={d.id}
              >
                <FileText size={18} className={cn('shrink-0 mt-0.5', selected ? 'text-accent' : 'text-muted')} />
                <span className="min-w-0 flex-1 space-y-1">
                  <span className="block text-sm font-medium truncate">{d.modelName}</span>
                  <span className="flex items-center gap-2 text-xs text-muted">
                    <StatusLine status={d.status} />
                    <span>{formatDrawingDate(d.lastModified)}</span>
                  </span>
                  {(d.hasDxf || d.hasFasteners) && (
                    <span className="flex gap-1">
                      {d.hasDxf && (
                        <span className="text-[10px] px-1.5 py-0.5 rounded bg-accent/15 text-accent">{t.dxf}</span>
                      )}
                      {d.hasFasteners && (
                        <span className="text-[10px] px-1.5 py-0.5 rounded bg-green-500/15 text-green-400">
                          {t.fasteners}
                        </span>
                      )}
                    </span>
                  )}
                </span>
              </button>
            );
          })
        )}
      </div>
      <div className="px-4 py-3 border-t border-border flex justify-between text-xs text-muted">
        <span>
          {t.total}
          {counts.total}
        </span>
        <span>
          {t.approved}
          {counts.approved}
        </span>
      </div>
    </div>
  );
}
