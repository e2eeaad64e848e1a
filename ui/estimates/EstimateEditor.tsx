import { useState, type KeyboardEvent, type ReactNode } from 'react';
import { ArrowLeft, CircleAlert, Download, LoaderCircle, RotateCw, X } from 'lucide-react';
import { Select } from '../src/components/Select';
import { EXPORT_FORMATS, exportEstimate } from './exports';
import { HardwareSection, PanelsSection } from './LineTables';
import { ESTIMATE_STATUS_LABELS, type BoqProjectDetails } from './records';
import { boqCommands } from './boqCommands';
import { moneyAmount } from './screenFormat';
import { editorTexts as t } from './texts';
import { useEstimateLoad, useExportMenu, useSettingsFields, useStoreChanges } from './useEstimate';

const STATUS_OPTIONS = Object.entries(ESTIMATE_STATUS_LABELS).map(([value, label]) => ({ value, label }));

function stopOnEnter(event: KeyboardEvent<HTMLInputElement>) {
  if (event.key === 'Enter') event.currentTarget.blur();
}

interface SettingRowProps {
  label: string;
  unit: string;
  name: string;
  limits: { min: number; max: number; step: number };
  value: string;
  /** The field holds something that is not a number. */
  wrong: boolean;
  onChange: (text: string) => void;
  /** Runs when the field is left (Enter leaves it too). */
  onSave: () => void;
  /** What the row shows on its right. */
  children: ReactNode;
}

/** The arrow keys step the field's number within its limits, as a number field's arrows would. */
function stepped(text: string, up: boolean, { min, max, step }: SettingRowProps['limits']): string | null {
  const n = Number(text.trim().replace(',', '.'));
  if (text.trim() === '' || !Number.isFinite(n)) return null;
  const next = Math.min(max, Math.max(min, Math.round((n + (up ? step : -step)) / step) * step));
  return String(Number(next.toFixed(10)));
}

/** A summary row with one of the estimate's settings in a small number field. */
function SettingRow({ label, unit, name, limits, value, wrong, onChange, onSave, children }: SettingRowProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      const next = stepped(value, event.key === 'ArrowUp', limits);
      if (next !== null) {
        event.preventDefault();
        onChange(next);
      }
      return;
    }
    stopOnEnter(event);
  };
  return (
    <div className="flex justify-between items-center">
      <span className="text-muted flex items-center gap-1">
        {label}
        <input
          type="text"
          inputMode="decimal"
          name={name}
          aria-label={name}
          aria-invalid={wrong}
          className="input text-xs w-16 text-right px-1.5 py-1 aria-[invalid=true]:border-red-400"
          value={value}
          onChange={(e) => onChange(e.target.value)}
          onBlur={onSave}
          onKeyDown={onKeyDown}
        />
        <span className="text-xs text-muted">{unit}</span>
      </span>
      {children}
    </div>
  );
}

interface Props {
  projectId: number;
  onClose: () => void;
  /** The export menu's entries and the export itself; the exports module unless a test says otherwise. */
  exportFormats?: readonly { value: string; label: string }[];
  runExport?: (details: BoqProjectDetails, format: string) => Promise<string | null | undefined>;
}

/**
 * One stored estimate: its lines, status and settings. Everything shown comes from the last load;
 * a load after a change replaces it in place, keeping the scroll position, the focus and the forms.
 */
export function EstimateEditor({ projectId, onClose, exportFormats = EXPORT_FORMATS, runExport = exportEstimate }: Props) {
  const { details, loading, loadError, clearLoadError, reload, materials, hardwareCatalogue } = useEstimateLoad(projectId);
  const { runChange, changeError, clearChangeError } = useStoreChanges(projectId, reload);
  const settings = useSettingsFields(projectId, details?.project, runChange);
  const { menuOpen, toggleMenu, exportAs } = useExportMenu(details, runExport);
  // The tables render the rows in view of this element; they need it once it is in the page.
  const [scroller, setScroller] = useState<HTMLElement | null>(null);

  if (!details) {
    if (!loading && loadError !== null) {
      return (
        <div className="h-full flex flex-col items-center justify-center gap-3 p-6 text-center" role="alert">
          <CircleAlert size={24} className="text-red-400" />
          <div className="text-sm font-medium">{t.loadFailed}</div>
          <div className="text-xs text-muted max-w-md break-words">{loadError}</div>
          <div className="flex gap-2">
            <button type="button" className="btn btn-secondary text-sm" onClick={onClose}>
              <ArrowLeft size={14} />
              {t.back}
            </button>
            <button type="button" className="btn btn-secondary text-sm" onClick={() => void reload()}>
              <RotateCw size={14} />
              {t.retry}
            </button>
          </div>
        </div>
      );
    }
    return (
      <div className="h-full flex items-center justify-center text-muted">
        <LoaderCircle size={16} className="animate-spin" />
        {t.loading}
      </div>
    );
  }

  const { project, panels, hardware } = details;
  const labour = (project.total_materials_cost * project.labor_percent) / 100;
  const costPrice = project.total_materials_cost + project.total_hardware_cost + labour;
  const notices = [
    changeError !== null && { key: 'change', title: t.changeFailed, text: changeError, clear: clearChangeError },
    // A reload that failed leaves the last loaded estimate on the screen, which may no longer be what is stored.
    loadError !== null && {
      key: 'load',
      title: t.loadFailed,
      text: loadError,
      clear: clearLoadError,
      retry: () => void reload(),
    },
  ].filter(Boolean) as { key: string; title: string; text: string; clear: () => void; retry?: () => void }[];

  return (
    <section ref={setScroller} className="h-full p-6 overflow-y-auto" data-editor={projectId} aria-busy={loading}>
      <div className="flex items-center gap-2 mb-4">
        <button type="button" className="btn btn-secondary text-sm shrink-0" onClick={onClose}>
          <ArrowLeft size={14} />
          {t.back}
        </button>
        <h1 className="flex-1 min-w-0 text-lg font-semibold truncate" title={project.name}>
          {project.name}
        </h1>
        <Select
          wrapperClassName="w-40 shrink-0"
          className="input text-sm px-2 py-1.5"
          aria-label="status"
          value={project.status}
          options={STATUS_OPTIONS}
          onChange={(status) => void runChange(() => boqCommands.updateStatus(projectId, status))}
        />
        <div className="relative shrink-0">
          <button type="button" className="btn btn-primary text-xs h-9" onClick={toggleMenu}>
            <Download size={12} />
            {t.export}
          </button>
          {menuOpen && (
            <div
              role="menu"
              className="absolute right-0 top-full mt-1 min-w-[200px] z-20 bg-panel border border-border rounded-md shadow-lg overflow-hidden"
            >
              {exportFormats.map((f) => (
                <button
                  key={f.value}
                  type="button"
                  role="menuitem"
                  className="block w-full text-left text-xs py-2 px-3 hover:bg-border/30"
                  onClick={() => void exportAs(f.value)}
                >
                  {f.label}
                </button>
              ))}
            </div>
          )}
        </div>
      </div>

      {notices.map((n) => (
        <div key={n.key} role="alert" className="card p-3 mb-4 flex items-start gap-2 text-sm border-red-400/40">
          <CircleAlert size={16} className="text-red-400 shrink-0 mt-0.5" />
          <div className="flex-1 min-w-0">
            <div className="font-medium">{n.title}</div>
            <div className="text-xs text-muted whitespace-pre-wrap break-words">{n.text}</div>
          </div>
          {n.retry && (
            <button type="button" className="btn btn-secondary text-xs shrink-0 px-2 py-1" onClick={n.retry}>
              <RotateCw size={12} />
              {t.retry}
            </button>
          )}
          <button type="button" title={t.dismiss} aria-label={t.dismiss} className="text-muted hover:text-fg" onClick={n.clear}>
            <X size={14} />
          </button>
        </div>
      ))}

      {typeof project.description === 'string' && project.description !== '' && (
        <div className="card p-3 mb-4 text-xs text-muted whitespace-pre-wrap max-h-32 overflow-y-auto">
          {project.description}
        </div>
      )}
      {project.linked_model_id != null && project.linked_model_id !== 0 && (
        <div className="text-xs text-green-400 mb-3">
          {t.linked}
          {project.linked_model_id}
        </div>
      )}

      <PanelsSection
        projectId={projectId}
        panels={panels}
        totalMaterialsCost={project.total_materials_cost}
        materials={materials}
        runChange={runChange}
        scroller={scroller}
      />
      <HardwareSection
        projectId={projectId}
        hardware={hardware}
        totalHardwareCost={project.total_hardware_cost}
        catalogue={hardwareCatalogue}
        runChange={runChange}
        scroller={scroller}
      />

      <div className="card p-4 bg-border/10" data-summary>
        <h2 className="text-sm font-medium mb-3">{t.summary.title}</h2>
        <div className="flex flex-col gap-2 text-sm">
          <div className="flex justify-between">
            <span className="text-muted">{t.summary.materials}</span>
            <span data-summary-row="materials">{moneyAmount(project.total_materials_cost)}</span>
          </div>
          <div className="flex justify-between">
            <span className="text-muted">{t.summary.hardware}</span>
            <span data-summary-row="hardware">{moneyAmount(project.total_hardware_cost)}</span>
          </div>
          <SettingRow
            label={t.summary.labour}
            unit={t.summary.percent}
            name="labor"
            limits={{ min: 0, max: 200, step: 1 }}
            value={settings.laborText}
            wrong={settings.laborWrong}
            onChange={settings.setLaborText}
            onSave={settings.save}
          >
            <span data-summary-row="labour">{moneyAmount(labour)}</span>
          </SettingRow>
          <div className="flex justify-between border-t border-border pt-2">
            <span className="text-muted">{t.summary.costPrice}</span>
            <span data-summary-row="cost">{moneyAmount(costPrice)}</span>
          </div>
          <SettingRow
            label={t.summary.retail}
            unit={t.summary.times}
            name="retail"
            limits={{ min: 1, max: 20, step: 0.1 }}
            value={settings.retailText}
            wrong={settings.retailWrong}
            onChange={settings.setRetailText}
            onSave={settings.save}
          >
            <span className="text-xs text-muted">{t.summary.retailHint(settings.retailText)}</span>
          </SettingRow>
          <div className="flex justify-between border-t border-border pt-2 text-lg font-semibold text-accent">
            <span>{t.summary.total}</span>
            <span data-summary-row="total">{moneyAmount(project.total_cost)}</span>
          </div>
        </div>
      </div>
    </section>
  );
}
