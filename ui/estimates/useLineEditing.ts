// Each line table's form: which line is open and its working copy, and the table's add, save and
// delete. The working copy lives outside React state, so a keystroke re-renders only the form
// and not the table; it outlives reloads and the form's row scrolling out of view.
import { useCallback, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { boqCommands as commands } from './boqCommands';
import {
  hardwareToSend,
  newHardwareEdit,
  newHardwareLine,
  newPanelEdit,
  newPanelLine,
  panelToSend,
  type HardwareEdit,
  type PanelEdit,
} from './lineEdits';
import type { BoqHardware, BoqHardwareInput, BoqHardwarePrice, BoqMaterialPrice, BoqPanel } from './records';
import { shortNumber } from './screenFormat';
import { editorTexts as t } from './texts';

/**
 * Runs one change against the store; `whenSent` runs only when the store took it. Resolves
 * once the estimate has been loaded again.
 */
export type RunChange = (send: () => Promise<unknown>, whenSent?: () => void) => Promise<void>;

export interface EditStore<E> {
  get(): E | null;
  set(update: (current: E | null) => E | null): void;
  subscribe(listener: () => void): () => void;
}

export function createEditStore<E>(): EditStore<E> {
  let value: E | null = null;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(update) {
      const next = update(value);
      if (next === value) return;
      value = next;
      listeners.forEach((l) => l());
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The working copy, for the form that shows it. */
export function useWorkingCopy<E>(store: EditStore<E>): E | null {
  return useSyncExternalStore(store.subscribe, store.get);
}

/** The id of the line open in the form, for the table: it re-renders only when that changes. */
function useEditedId<E extends { id: number }>(store: EditStore<E>): number | null {
  return useSyncExternalStore(store.subscribe, () => store.get()?.id ?? null);
}

/** The latest value, read by callbacks that stay the same across renders. */
function useLatest<T>(value: T) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

interface TableActions<L> {
  open: (line: L) => void;
  cancel: () => void;
  save: () => void;
  remove: (id: number) => void;
  add: () => void;
}

/**
 * Open, cancel, save and delete for one table. A save closes the form only if it still shows
 * the line that was saved; a form with a field that is not a number is not sent. A delete asks first.
 */
function useTableActions<L, E extends { id: number }>(
  store: EditStore<E>,
  runChange: RunChange,
  how: {
    newEdit: (line: L) => E;
    toSend: (edit: E) => unknown | null;
    update: (id: number, line: unknown) => Promise<unknown>;
    deleteAsk: string;
    deleteLine: (id: number) => Promise<unknown>;
    addLine: () => Promise<unknown>;
  },
): TableActions<L> {
  const latest = useLatest({ runChange, how });
  return useMemo(
    () => ({
      open: (line: L) => store.set(() => latest.current.how.newEdit(line)),
      cancel: () => store.set(() => null),
      save: () => {
        const current = store.get();
        if (!current) return;
        const line = latest.current.how.toSend(current);
        if (line === null) return;
        void latest.current.runChange(
          () => latest.current.how.update(current.id, line),
          () => store.set((cur) => (cur && cur.id === current.id ? null : cur)),
        );
      },
      remove: (id: number) => {
        void (async () => {
          if (!(await confirm(latest.current.how.deleteAsk))) return;
          await latest.current.runChange(() => latest.current.how.deleteLine(id));
        })();
      },
      add: () => void latest.current.runChange(() => latest.current.how.addLine()),
    }),
    [store, latest],
  );
}

export function usePanelEditing(projectId: number, materials: BoqMaterialPrice[], runChange: RunChange) {
  const [store] = useState(() => createEditStore<PanelEdit>());
  const editedId = useEditedId(store);
  const actions = useTableActions<BoqPanel, PanelEdit>(store, runChange, {
    newEdit: newPanelEdit,
    toSend: panelToSend,
    update: (id, line) => commands.updatePanel(id, line as BoqPanel),
    deleteAsk: t.panels.deleteAsk,
    deleteLine: (id) => commands.deletePanel(id),
    addLine: () => commands.addPanel(projectId, newPanelLine(materials)),
  });
  const change = useCallback(
    (text: Partial<PanelEdit['text']>, line: Partial<BoqPanel> = {}) =>
      store.set((cur) => (cur ? { ...cur, line: { ...cur.line, ...line }, text: { ...cur.text, ...text } } : cur)),
    [store],
  );
  return { store, editedId, ...actions, change };
}

export function useHardwareEditing(projectId: number, catalogue: BoqHardwarePrice[], runChange: RunChange) {
  const [store] = useState(() => createEditStore<HardwareEdit>());
  const editedId = useEditedId(store);
  const actions = useTableActions<BoqHardware, HardwareEdit>(store, runChange, {
    newEdit: newHardwareEdit,
    toSend: hardwareToSend,
    // A stored line may carry a null description or category; the store takes it as sent.
    update: (id, line) => commands.updateHardware(id, line as BoqHardwareInput),
    deleteAsk: t.hardware.deleteAsk,
    deleteLine: (id) => commands.deleteHardware(id),
    addLine: () => commands.addHardware(projectId, newHardwareLine(catalogue)),
  });
  const latestCatalogue = useLatest(catalogue);
  const setText = useCallback(
    (text: Partial<HardwareEdit['text']>) => store.set((cur) => (cur ? { ...cur, text: { ...cur.text, ...text } } : cur)),
    [store],
  );
  // Choosing a code takes the catalogue row's description, category and price with it.
  const chooseCode = useCallback(
    (code: string) => {
      const row = latestCatalogue.current.find((r) => r.hardware_code === code);
      store.set((cur) =>
        cur && row
          ? {
              ...cur,
              line: {
                ...cur.line,
                hardware_code: row.hardware_code,
                description: row.description,
                category: row.category,
                cost_per_unit: row.cost_per_unit,
              },
              text: { ...cur.text, cost_per_unit: shortNumber(row.cost_per_unit) },
            }
          : cur,
      );
    },
    [store, latestCatalogue],
  );
  return { store, editedId, ...actions, setText, chooseCode };
}
