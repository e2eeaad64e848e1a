import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { ArrowLeft, CircleAlert, Download, LoaderCircle, RotateCw, X } from 'lucide-react';
import { boqCommands } from './boqCommands';
import { EXPORT_FORMATS, exportEstimate } from './exports';
import {
  HardwareSection,
  PanelsSection,
  Select,
  type HardwareEdit,
  type PanelEdit,
  type RunChange,
} from './LineTables';
import {
  ESTIMATE_STATUS_LABELS,
  type BoqHardwarePrice,
  type BoqMaterialPrice,
  type BoqProjectDetails,
} from './records';
import { failureText as errorText } from '../src/messages';
import { moneyAmount, shortNumber } from './screenFormat';
import { editorTexts as t } from './texts';

const DEFAULT_LABOR_TEXT = '25';
const DEFAULT_RETAIL_TEXT = '3.5';

/** Settings as sent: an empty labour field means 25; an empty or zero multiplier means 3.5. */
export function settingsToSend(laborText: string, retailText: string): { labor: number; retail: number } {
  const labor = laborText.trim() === '' ? NaN : Number(laborText);
  const retail = retailText.trim() === '' ? NaN : Number(retailText);
  return {
    labor: Number.isFinite(labor) ? labor : 25,
    retail: Number.isFinite(retail) && retail !== 0 ? retail : 3.5,
  };
}

function stopOnEnter(event: KeyboardEvent<HTMLInputElement>) {
  if (event.key === 'Enter') event.currentTarget.blur();
}

interface SettingRowProps {
  label: string;
  unit: string;
  name: string;
  limits: { min: number; max: number; step: number };
  value: string;
  onChange: (text: string) => void;
  /** Runs when the field is left (Enter leaves it too). */
  onSave: () => void;
  /** What the row shows on its right. */
  children: ReactNode;
}

/** A summary row with one of the estimate's settings in a small number field. */
function SettingRow({ label, unit, name, limits, value, onChange, onSave, children }: SettingRowProps) {
  return (
    <div className="flex justify-between items-center">
      <span className="text-muted flex items-center gap-1">
        {label}
        <input
          type="number"
          name={name}
          aria-label={name}
          {...limits}
          className="input text-xs w-16 text-right px-1.5 py-1"
          value={value}
          onChange={(e) => onChange(e.target.value)}
          onBlur={onSave}
          onKeyDown={stopOnEnter}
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

/** One stored estimate: its lines, status and settings. Everything shown comes from the last load. */
export function EstimateEditor({ projectId, onClose, exportFormats = EXPORT_FORMATS, runExport = exportEstimate }: Props) {
  const [details, setDetails] = useState<BoqProjectDetails | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [changeError, setChangeError] = useState<string | null>(null);
  const [materials, setMaterials] = useState<BoqMaterialPrice[]>([]);
  const [hardwareCatalogue, setHardwareCatalogue] = useState<BoqHardwarePrice[]>([]);
  const [panelEdit, setPanelEdit] = useState<PanelEdit | null>(null);
  const [hardwareEdit, setHardwareEdit] = useState<HardwareEdit | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [laborText, setLaborText] = useState(DEFAULT_LABOR_TEXT);
  const [retailText, setRetailText] = useState(DEFAULT_RETAIL_TEXT);

  // Answers for an estimate no longer shown, or after the editor is gone, change nothing.
  const shown = useRef(projectId);
  shown.current = projectId;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const current = (id: number) => mounted.current && shown.current === id;

  const reload = useCallback(async () => {
    const id = projectId;
    setLoading(true);
    try {
      const loaded = await boqCommands.loadProject(id);
      if (!current(id)) return;
      setDetails(loaded);
      setLoadError(null);
      setLaborText(shortNumber(loaded.project.labor_percent));
      setRetailText(loaded.project.retail_multiplier ? shortNumber(loaded.project.retail_multiplier) : DEFAULT_RETAIL_TEXT);
    } catch (err) {
      console.error('Failed to load BOQ project:', err);
      if (current(id)) setLoadError(errorText(err));
    } finally {
      if (current(id)) setLoading(false);
    }
  }, [projectId]);

  useEffect(() => {
    const id = projectId;
    void reload();
    boqCommands.listMaterials().then(
      (rows) => current(id) && setMaterials(Array.isArray(rows) ? rows : []),
      (err) => console.error('Failed to load materials catalogue:', err),
    );
    boqCommands.listHardware().then(
      (rows) => current(id) && setHardwareCatalogue(Array.isArray(rows) ? rows : []),
      (err) => console.error('Failed to load hardware catalogue:', err),
    );
  }, [projectId, reload]);

  // A change the store refused is shown with its own text; the estimate is loaded again
  // either way, so the screen shows what is stored.
  const runChange: RunChange = async (send, whenSent) => {
    const id = projectId;
    try {
      await send();
    } catch (err) {
      console.error('BOQ change failed:', err);
      if (!current(id)) return;
      setChangeError(errorText(err));
      await reload();
      return;
    }
    if (!current(id)) return;
    setChangeError(null);
    whenSent?.();
    await reload();
  };

  const saveSettings = () => {
    const { labor, retail } = settingsToSend(laborText, retailText);
    void runChange(() => boqCommands.updateSettings(projectId, labor, retail));
  };

  const exportAs = async (format: string) => {
    setMenuOpen(false);
    if (!details) return;
    try {
      const path = await runExport(details, format);
      if (path) console.log(t.exportSaved + path);
    } catch (err) {
      console.error('Export failed:', err);
      alert(t.exportFailed + errorText(err));
    }
  };

  if (loading || !details) {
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
  const statusCodes = Object.keys(ESTIMATE_STATUS_LABELS);
  const notices = [
    changeError !== null && { key: 'change', title: t.changeFailed, text: changeError, clear: () => setChangeError(null) },
    // A reload that failed leaves the last loaded estimate on the screen, which may no longer be what is stored.
    loadError !== null && {
      key: 'load',
      title: t.loadFailed,
      text: loadError,
      clear: () => setLoadError(null),
      retry: () => void reload(),
    },
  ].filter(Boolean) as { key: string; title: string; text: string; clear: () => void; retry?: () => void }[];

  return (
    <section className="h-full p-6 overflow-y-auto" data-editor={projectId}>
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
          onChange={(e) => void runChange(() => boqCommands.updateStatus(projectId, e.target.value))}
        >
          {statusCodes.map((code) => (
            <option key={code} value={code}>
              {ESTIMATE_STATUS_LABELS[code]}
            </option>
          ))}
        </Select>
        <div className="relative shrink-0">
          <button type="button" className="btn btn-primary text-xs h-9" onClick={() => setMenuOpen((open) => !open)}>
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
        edit={panelEdit}
        setEdit={setPanelEdit}
        runChange={runChange}
      />
      <HardwareSection
        projectId={projectId}
        hardware={hardware}
        totalHardwareCost={project.total_hardware_cost}
        catalogue={hardwareCatalogue}
        edit={hardwareEdit}
        setEdit={setHardwareEdit}
        runChange={runChange}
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
            value={laborText}
            onChange={setLaborText}
            onSave={saveSettings}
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
            value={retailText}
            onChange={setRetailText}
            onSave={saveSettings}
          >
            <span className="text-xs text-muted">{t.summary.retailHint(retailText)}</span>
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
