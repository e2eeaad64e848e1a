import { useState } from 'react';
import { CircleCheck, EllipsisVertical, Eye, FileDown, Ruler, Settings, Wrench } from 'lucide-react';
import { drawingsTexts as t, toolbarTexts as tb } from './texts';

// None of the drawing actions is connected yet; only the menu button does something.
const TOOL = 'btn px-3 py-1.5 text-xs whitespace-nowrap';
export function DrawingToolbar({ drawingId }: { drawingId: number }) {
  const [menuOpen, setMenuOpen] = useState(false);
  return (
    <div className="shrink-0 border-b border-border bg-panel/50 px-4 py-3 space-y-2">
      <div className="flex flex-wrap items-center gap-2">
        <button type="button" className={`${TOOL} btn-primary`} title={tb.createDxf[1]}>
          <FileDown size={14} /> {tb.createDxf[0]}
        </button>
        <div className="w-px h-6 bg-border" />
        <button type="button" className={TOOL} title={tb.fasteners[1]}>
          <Wrench size={14} /> {tb.fasteners[0]}
        </button>
        <button type="button" className={TOOL} title={tb.gost[1]}>
          <Ruler size={14} /> {tb.gost[0]}
        </button>
        <button type="button" className={`${TOOL} text-accent`} title={tb.preview[1]}>
          <Eye size={14} /> {tb.preview[0]}
        </button>
        <div className="flex-1" />
        <button type="button" className={TOOL} title={tb.approve[1]}>
          <CircleCheck size={14} /> {tb.approve[0]}
        </button>
        <div className="relative">
          <button type="button" className={TOOL} title={t.menu} aria-label={t.menu} onClick={() => setMenuOpen((o) => !o)}>
            <EllipsisVertical size={14} />
          </button>
          {menuOpen && (
            <div className="absolute right-0 top-full mt-1 w-48 z-20 bg-panel border border-border rounded-lg shadow-lg py-1 text-sm">
              <button type="button" className="w-full text-left px-3 py-2 flex items-center gap-2 hover:bg-fg/5">
                <FileDown size={14} /> {t.exportPdf}
              </button>
              <button type="button" className="w-full text-left px-3 py-2 flex items-center gap-2 hover:bg-fg/5">
                <Settings size={14} /> {t.gostSettings}
              </button>
              <div className="my-1 border-t border-border" />
              <button type="button" className="w-full text-left px-3 py-2 text-red-400 hover:bg-fg/5">
                {t.deleteDrawing}
              </button>
            </div>
          )}
        </div>
      </div>
      <div className="flex items-center gap-2 text-xs text-muted">
        <span>
          {t.id}
          {drawingId}
        </span>
        <span>{t.dot}</span>
        <span>{t.status}</span>
        <span>{t.dot}</span>
        <span>{t.lastChange}</span>
      </div>
    </div>
  );
}
