// The estimate editor's state: the loaded estimate and its catalogues, the changes sent to the
// store, the two settings fields and the export menu.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { boqCommands } from './boqCommands';
import { holdExportWorker } from './exports';
import { readDecimal } from './decimals';
import type { RunChange } from './useLineEditing';
import type { BoqHardwarePrice, BoqMaterialPrice, BoqProject, BoqProjectDetails } from './records';
import { failureText as errorText } from '../src/messages';
import { shortNumber } from './screenFormat';
import { editorTexts as t } from './texts';

const DEFAULT_LABOR_TEXT = '25';
const DEFAULT_RETAIL_TEXT = '3.5';

/** Answers for an estimate no longer shown, or after the editor is gone, change nothing. */
function useStillShown(projectId: number): (id: number) => boolean {
  const shown = useRef(projectId);
  shown.current = projectId;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return useCallback((id: number) => mounted.current && shown.current === id, []);
}

/**
 * The estimate as last loaded, loaded on opening and by `reload`, with both catalogues. A reload
 * replaces the details in place: the screen stays as it is until the answer arrives.
 */
export function useEstimateLoad(projectId: number) {
  const [details, setDetails] = useState<BoqProjectDetails | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [materials, setMaterials] = useState<BoqMaterialPrice[]>([]);
  const [hardwareCatalogue, setHardwareCatalogue] = useState<BoqHardwarePrice[]>([]);
  const current = useStillShown(projectId);

  const reload = useCallback(async () => {
    const id = projectId;
    setLoading(true);
    try {
      const loaded = await boqCommands.loadProject(id);
      if (!current(id)) return;
      setDetails(loaded);
      setLoadError(null);
    } catch (err) {
      console.error('Failed to load BOQ project:', err);
      if (current(id)) setLoadError(errorText(err));
    } finally {
      if (current(id)) setLoading(false);
    }
  }, [projectId, current]);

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
  }, [projectId, reload, current]);

  const clearLoadError = useCallback(() => setLoadError(null), []);
  return { details, loading, loadError, clearLoadError, reload, materials, hardwareCatalogue };
}

/**
 * Sends changes to the store and loads the estimate again after each. A change the store refused
 * is shown with its own text; the estimate is loaded again either way, so the screen shows what is stored.
 */
export function useStoreChanges(projectId: number, reload: () => Promise<void>) {
  const [changeError, setChangeError] = useState<string | null>(null);
  const current = useStillShown(projectId);
  const runChange: RunChange = useCallback(
    async (send, whenSent) => {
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
    },
    [projectId, reload, current],
  );
  const clearChangeError = useCallback(() => setChangeError(null), []);
  return { runChange, changeError, clearChangeError };
}

/**
 * Settings as sent: an empty labour field means 25; an empty or zero multiplier means 3.5; null
 * when a field holds something that is not a number, which is never sent.
 */
export function settingsToSend(laborText: string, retailText: string): { labor: number; retail: number } | null {
  const labor = readDecimal(laborText);
  const retail = readDecimal(retailText);
  if (labor === 'wrong' || retail === 'wrong') return null;
  return {
    labor: labor === 'empty' ? 25 : labor,
    retail: retail === 'empty' || retail === 0 ? 3.5 : retail,
  };
}

type SettingField = 'labor' | 'retail';

function storedTexts(project: BoqProject | undefined): Record<SettingField, string> {
  if (!project) return { labor: DEFAULT_LABOR_TEXT, retail: DEFAULT_RETAIL_TEXT };
  return {
    labor: shortNumber(project.labor_percent),
    retail: project.retail_multiplier ? shortNumber(project.retail_multiplier) : DEFAULT_RETAIL_TEXT,
  };
}

/**
 * The labour and retail fields. Leaving either sends both; each load writes the stored values
 * back, except into a field typed into since it was last sent, so what the user is typing stays.
 */
export function useSettingsFields(projectId: number, project: BoqProject | undefined, runChange: RunChange) {
  const [texts, setTexts] = useState(() => storedTexts(project));
  const typed = useRef<Record<SettingField, boolean>>({ labor: false, retail: false });

  useLayoutEffect(() => {
    if (!project) return;
    const stored = storedTexts(project);
    setTexts((cur) => ({
      labor: typed.current.labor ? cur.labor : stored.labor,
      retail: typed.current.retail ? cur.retail : stored.retail,
    }));
  }, [project]);

  const latest = useRef(texts);
  latest.current = texts;

  const change = useCallback((field: SettingField, text: string) => {
    typed.current[field] = true;
    setTexts((cur) => ({ ...cur, [field]: text }));
  }, []);

  const save = useCallback(() => {
    const values = settingsToSend(latest.current.labor, latest.current.retail);
    if (!values) return;
    typed.current = { labor: false, retail: false };
    void runChange(() => boqCommands.updateSettings(projectId, values.labor, values.retail));
  }, [projectId, runChange]);

  return {
    laborText: texts.labor,
    retailText: texts.retail,
    laborWrong: readDecimal(texts.labor) === 'wrong',
    retailWrong: readDecimal(texts.retail) === 'wrong',
    setLaborText: useCallback((text: string) => change('labor', text), [change]),
    setRetailText: useCallback((text: string) => change('retail', text), [change]),
    save,
  };
}

/** The export menu: open or closed, and the export of the estimate as last loaded. */
export function useExportMenu(
  details: BoqProjectDetails | null,
  runExport: (details: BoqProjectDetails, format: string) => Promise<string | null | undefined>,
) {
  const [menuOpen, setMenuOpen] = useState(false);
  // The exports' worker is made ready once the estimate is on the screen, and let go with it.
  useEffect(() => {
    let release: (() => void) | undefined;
    const later = setTimeout(() => (release = holdExportWorker()), 1000);
    return () => {
      clearTimeout(later);
      release?.();
    };
  }, []);
  const toggleMenu = useCallback(() => setMenuOpen((open) => !open), []);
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
  return { menuOpen, toggleMenu, exportAs };
}
