import { useState } from 'react';
import { Check, ChevronDown, Package, X } from 'lucide-react';
import { CloseButton, Dialog } from '../src/components/Dialog';
import { referenceTexts as t } from './chatTexts';
import {
  guessedKind,
  materialChip,
  REFERENCE_CATEGORIES,
  referenceCounts,
  referenceDimensions,
  referenceMaterials,
  type ReferenceModel,
} from './chatRules';

export interface ReferenceModelDialogProps {
  model: ReferenceModel;
  onCommit: (path: string, category: string) => void;
  onCancel: () => void;
}

export function ReferenceModelDialog({ model, onCommit, onCancel }: ReferenceModelDialogProps) {
  const [category, setCategory] = useState('wardrobe');
  const [path, setPath] = useState('');

  const { panels, fasteners } = referenceCounts(model);
  const materials = referenceMaterials(model);

  return (
    <Dialog
      label={t.title}
      overlayClassName="bg-black/50"
      className="bg-panel border border-border rounded-xl max-w-2xl w-full max-h-[90vh] overflow-y-auto shadow-2xl"
    >
      <div className="flex items-center gap-3 p-5 border-b border-border">
        <Package size={24} className="text-accent" />
        <div className="flex-1">
          <div className="text-lg font-semibold">{t.title}</div>
          <div className="text-sm text-muted">{t.subtitle}</div>
        </div>
        <CloseButton onClick={onCancel} label={t.cancel} size={20} />
      </div>

      <div className="p-5 space-y-4">
        <div className="rounded-lg bg-black/30 p-4 space-y-3">
          <div className="text-sm font-semibold text-muted">{t.overview}</div>
          <div className="grid grid-cols-2 gap-2 text-sm">
            <div>
              <span className="text-muted">{t.type}</span> <span className="font-medium">{guessedKind(model)}</span>
            </div>
            <div>
              <span className="text-muted">{t.size}</span>{' '}
              <span className="font-mono text-xs">{referenceDimensions(model)}</span>
            </div>
            <div>
              <span className="text-muted">{t.panels}</span> {panels}
            </div>
            <div>
              <span className="text-muted">{t.fasteners}</span> {fasteners}
            </div>
          </div>
          {materials.length > 0 && (
            <div className="border-t border-border pt-3 space-y-2">
              <div className="text-sm text-muted">{t.materials}</div>
              <div className="flex flex-wrap gap-2 text-xs">
                {materials.slice(0, 3).map((m, i) => (
                  <span key={i} className="rounded px-2 py-1 bg-accent/20 text-accent">
                    {materialChip(m)}
                  </span>
                ))}
                {materials.length > 3 && (
                  <span className="text-muted self-center">
                    +{materials.length - 3}
                    {t.more}
                  </span>
                )}
              </div>
            </div>
          )}
        </div>

        <label className="block space-y-1">
          <span className="text-sm">{t.category}</span>
          <div className="relative">
            {/* The platform's own look of a list ignores the dark theme; draw it like the other fields. */}
            <select
              className="input appearance-none pr-10 focus:ring-2 focus:ring-accent"
              value={category}
              onChange={(e) => setCategory(e.target.value)}
            >
              {REFERENCE_CATEGORIES.map((c) => (
                <option key={c.value} value={c.value}>
                  {c.label}
                </option>
              ))}
            </select>
            <ChevronDown
              size={16}
              className="pointer-events-none absolute right-3 top-1/2 -translate-y-1/2 text-muted"
            />
          </div>
        </label>

        <label className="block space-y-1">
          <span className="text-sm">{t.path}</span>
          <input
            type="text"
            className="input font-mono focus:ring-2 focus:ring-accent"
            placeholder={t.pathPlaceholder}
            value={path}
            onChange={(e) => setPath(e.target.value)}
          />
          <span className="block text-xs text-muted">{t.pathHint}</span>
        </label>

        <div className="rounded-lg border border-yellow-500/40 bg-yellow-500/10 p-3 text-xs text-yellow-400">
          {t.warning}
        </div>
      </div>

      <div className="flex justify-end gap-2 p-5 border-t border-border">
        <button type="button" className="btn" onClick={onCancel}>
          <X size={16} /> {t.cancel}
        </button>
        <button
          type="button"
          className="btn btn-primary disabled:opacity-50 disabled:cursor-not-allowed"
          disabled={path.trim() === ''}
          onClick={() => onCommit(path, category)}
        >
          <Check size={16} /> {t.commit}
        </button>
      </div>
    </Dialog>
  );
}
