import { useState } from 'react';
import { FileText, Upload } from 'lucide-react';
import { DrawingChat } from './DrawingChat';
import { DrawingList } from './DrawingList';
import { DrawingToolbar } from './DrawingToolbar';
import { drawingsTexts as t } from './texts';

export function DrawingsPage() {
  const [selectedId, setSelectedId] = useState<number | null>(null);
  return (
    <div className="h-full flex bg-panel">
      <div className="w-80 shrink-0 border-r border-border flex flex-col">
        <div className="px-4 py-4 border-b border-border">
          <h1 className="font-semibold flex items-center gap-2">
            <FileText size={18} className="text-accent" /> {t.title}
          </h1>
          <p className="text-xs text-muted mt-1">{t.subtitle}</p>
        </div>
        <DrawingList selectedId={selectedId} onSelect={setSelectedId} />
      </div>
      <div className="flex-1 min-w-0 flex flex-col">
        {selectedId === null ? (
          <div className="flex-1 flex flex-col items-center justify-center text-center gap-4 px-6">
            <div className="w-16 h-16 rounded-full bg-accent/10 flex items-center justify-center">
              <FileText size={28} className="text-accent" />
            </div>
            <h2 className="text-xl font-semibold">{t.welcome}</h2>
            <p className="text-muted max-w-md">{t.welcomeText}</p>
            <button type="button" className="btn btn-primary">
              <Upload size={16} /> {t.import}
            </button>
          </div>
        ) : (
          <>
            <DrawingToolbar drawingId={selectedId} />
            <DrawingChat drawingId={selectedId} />
          </>
        )}
      </div>
    </div>
  );
}
