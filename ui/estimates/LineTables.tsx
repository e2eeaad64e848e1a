import type { ReactNode, SelectHTMLAttributes } from 'react';
import { ChevronDown, Package, PenLine, Plus, Save, Trash2, Wrench, X } from 'lucide-react';
import {
  DEFAULT_HARDWARE_CODE,
  DEFAULT_PANEL_MATERIAL,
  HARDWARE_CATEGORY_LABELS,
  PANEL_TYPE_LABELS,
  labelOf,
  type BoqHardware,
  type BoqHardwareInput,
  type BoqHardwarePrice,
  type BoqMaterialPrice,
  type BoqPanel,
  type BoqPanelInput,
} from './records';
import { boqCommands as commands } from './boqCommands';
import { areaText, cellAmount, moneyAmount, shortNumber } from './screenFormat';
import { editorTexts as t } from './texts';

// The two line tables of the estimate editor with their edit forms. A form works on a copy
// of the line as loaded and sends it back whole; the store prices it again.

export interface PanelEdit {
  id: number;
  line: BoqPanel;
  text: { width: string; depth: string; thickness: string; quantity: string };
}

export interface HardwareEdit {
  id: number;
  line: BoqHardware;
  text: { quantity: string; cost_per_unit: string };
}

/**
 * Runs one change against the store; `whenSent` runs only when the store took it. Resolves
 * once the estimate has been loaded again.
 */
export type RunChange = (send: () => Promise<unknown>, whenSent?: () => void) => Promise<void>;

/** A number field's text as a number: empty or not a number reads as 0. */
export function readNumber(text: string): number {
  if (text.trim() === '') return 0;
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}

export function newPanelEdit(line: BoqPanel): PanelEdit {
  return {
    id: line.id as number,
    line: { ...line },
    text: {
      width: shortNumber(line.width),
      depth: shortNumber(line.depth),
      thickness: shortNumber(line.thickness),
      quantity: shortNumber(line.quantity),
    },
  };
}

export function newHardwareEdit(line: BoqHardware): HardwareEdit {
  return {
    id: line.id as number,
    line: { ...line },
    text: { quantity: shortNumber(line.quantity), cost_per_unit: shortNumber(line.cost_per_unit) },
  };
}

/** The working copy as it is sent: the loaded line with the form's values in place. */
export function panelToSend(edit: PanelEdit): BoqPanel {
  return {
    ...edit.line,
    width: readNumber(edit.text.width),
    depth: readNumber(edit.text.depth),
    thickness: readNumber(edit.text.thickness),
    quantity: readNumber(edit.text.quantity),
  };
}

export function hardwareToSend(edit: HardwareEdit): BoqHardware {
  return {
    ...edit.line,
    quantity: readNumber(edit.text.quantity),
    cost_per_unit: readNumber(edit.text.cost_per_unit),
  };
}

/** A new panel line: priced by the store from the first material of the catalogue. */
export function newPanelLine(materials: BoqMaterialPrice[]): BoqPanelInput {
  return {
    panel_type: 'shelf',
    material_code: materials[0]?.material_code ?? DEFAULT_PANEL_MATERIAL,
    width: 600,
    depth: 300,
    thickness: 16,
    quantity: 1,
    edge_pattern: '1111',
  };
}

export function newHardwareLine(catalogue: BoqHardwarePrice[]): BoqHardwareInput {
  const first = catalogue[0];
  if (!first) return { hardware_code: DEFAULT_HARDWARE_CODE, quantity: 1, cost_per_unit: 0 };
  return {
    hardware_code: first.hardware_code,
    description: first.description,
    category: first.category,
    quantity: 1,
    cost_per_unit: first.cost_per_unit,
  };
}

/** A panel line's area: one panel's area times the quantity. */
export function lineArea(p: BoqPanel): number {
  return (p.area_m2 ?? 0) * p.quantity;
}

/** Quantity, area and amount per material code, in the order each code first occurs. */
export function materialSubtotals(panels: BoqPanel[]) {
  const byCode = new Map<string, { code: string; quantity: number; area: number; total: number }>();
  for (const p of panels) {
    let entry = byCode.get(p.material_code);
    if (!entry) {
      entry = { code: p.material_code, quantity: 0, area: 0, total: 0 };
      byCode.set(p.material_code, entry);
    }
    entry.quantity += p.quantity;
    entry.area += lineArea(p);
    entry.total += p.total_cost ?? 0;
  }
  return [...byCode.values()];
}

/** A drop-down's value: the copy's own when offered, else the first entry that is shown. */
function shownValue(value: string, offered: string[]): string {
  return offered.includes(value) ? value : (offered[0] ?? '');
}

// The form's narrow number fields leave out the spin arrows, which would hide the digits.
const fieldClass =
  'input text-xs px-1.5 py-1 text-right [appearance:textfield] [&::-webkit-inner-spin-button]:appearance-none [&::-webkit-outer-spin-button]:appearance-none';
const selectClass = 'input text-xs px-1.5 py-1';

/**
 * A drop-down in the page's own look: the web view would otherwise draw it in the desktop
 * theme's light colours.
 */
export function Select({ className = '', wrapperClassName = '', children, ...rest }: SelectHTMLAttributes<HTMLSelectElement> & { wrapperClassName?: string }) {
  return (
    <span className={`relative block ${wrapperClassName}`}>
      <select className={`${className} appearance-none pr-6 cursor-pointer`} {...rest}>
        {children}
      </select>
      <ChevronDown size={12} className="pointer-events-none absolute right-2 top-1/2 -translate-y-1/2 text-muted" />
    </span>
  );
}
const cell = 'p-2';
const rowClass = 'border-t border-border/30 hover:bg-border/10';
const formRowClass = 'border-t border-accent/30 bg-accent/5';

function RowButtons({ onEdit, onDelete }: { onEdit: () => void; onDelete: () => void }) {
  return (
    <td className={`${cell} whitespace-nowrap text-right`}>
      <button type="button" title={t.edit} aria-label={t.edit} className="text-muted hover:text-accent mr-2" onClick={onEdit}>
        <PenLine size={12} />
      </button>
      <button type="button" title={t.remove} aria-label={t.remove} className="text-muted hover:text-red-400" onClick={onDelete}>
        <Trash2 size={12} />
      </button>
    </td>
  );
}

function FormButtons({ onSave, onCancel }: { onSave: () => void; onCancel: () => void }) {
  return (
    <td className="p-1 whitespace-nowrap text-right">
      <button type="button" title={t.save} aria-label={t.save} className="text-green-400 hover:text-green-300 mr-2" onClick={onSave}>
        <Save size={12} />
      </button>
      <button type="button" title={t.cancel} aria-label={t.cancel} className="text-muted hover:text-fg" onClick={onCancel}>
        <X size={12} />
      </button>
    </td>
  );
}

function HeaderRow({ columns }: { columns: { text: string; right?: boolean }[] }) {
  return (
    <thead className="bg-border/20">
      <tr>
        {columns.map((c, i) => (
          <th key={i} className={`${cell} font-medium ${c.right ? 'text-right' : 'text-left'}`}>
            {c.text}
          </th>
        ))}
      </tr>
    </thead>
  );
}

interface LineTableProps {
  section: string;
  icon: ReactNode;
  heading: string;
  addLabel: string;
  onAdd: () => void;
  columns: { text: string; right?: boolean }[];
  /** Shown across the table in place of the lines when there are none. */
  emptyText: string | null;
  children: ReactNode;
  footer: ReactNode;
}

/** The frame both line tables share: heading with the add button, column heads, lines, totals. */
function LineTable({ section, icon, heading, addLabel, onAdd, columns, emptyText, children, footer }: LineTableProps) {
  return (
    <section className="mb-6" data-section={section}>
      <div className="flex items-center gap-2 mb-2">
        {icon}
        <h2 className="flex-1 text-sm font-medium">{heading}</h2>
        <button type="button" className="btn btn-secondary text-xs" onClick={onAdd}>
          <Plus size={12} />
          {addLabel}
        </button>
      </div>
      <div className="card p-0 overflow-x-auto">
        <table className="w-full text-xs">
          <HeaderRow columns={columns} />
          <tbody>
            {emptyText != null && (
              <tr>
                <td colSpan={columns.length} className="p-4 text-center italic text-muted">
                  {emptyText}
                </td>
              </tr>
            )}
            {children}
          </tbody>
          <tfoot>{footer}</tfoot>
        </table>
      </div>
    </section>
  );
}

type RowActions =
  | { editing: false; onEdit: () => void; onDelete: () => void }
  | { editing: true; onSave: () => void; onCancel: () => void };

/**
 * A line as shown with its edit and delete buttons, or open in its form with save and cancel.
 * One component for both, so opening the form keeps the row's element in place.
 */
function LineRow({ id, actions, children }: { id: number | null; actions: RowActions; children: ReactNode }) {
  return actions.editing ? (
    <tr className={formRowClass} data-line-form={id}>
      {children}
      <FormButtons onSave={actions.onSave} onCancel={actions.onCancel} />
    </tr>
  ) : (
    <tr className={rowClass} data-line-id={id}>
      {children}
      <RowButtons onEdit={actions.onEdit} onDelete={actions.onDelete} />
    </tr>
  );
}

function NumberCell({ name, label, width, value, onChange }: { name: string; label: string; width: string; value: string; onChange: (text: string) => void }) {
  return (
    <td className="p-1 text-right">
      <input
        type="number"
        name={name}
        aria-label={label}
        className={`${fieldClass} ${width}`}
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </td>
  );
}

/** The grand total row's label and piece count; the caller adds the amount cells. */
function TotalRow({ section, label, quantity, children }: { section: string; label: string; quantity: number; children: ReactNode }) {
  return (
    <tr className="border-t border-border/30 bg-border/10 font-medium" data-total={section}>
      <td colSpan={3} className={`${cell} text-right`}>
        {label}
      </td>
      <td className={`${cell} text-right`}>
        {quantity}
        {t.pieces}
      </td>
      {children}
    </tr>
  );
}

/**
 * Save and delete for one table: a save closes the form only if it still shows the line
 * that was saved; a delete asks first.
 */
function lineActions<E extends { id: number }>(
  runChange: RunChange,
  setEdit: (update: (current: E | null) => E | null) => void,
  update: (current: E) => Promise<unknown>,
  deleteAsk: string,
  deleteLine: (id: number) => Promise<unknown>,
) {
  const save = (current: E) =>
    runChange(
      () => update(current),
      () => setEdit((cur) => (cur && cur.id === current.id ? null : cur)),
    );
  const remove = async (id: number) => {
    if (!(await confirm(deleteAsk))) return;
    await runChange(() => deleteLine(id));
  };
  return { save, remove };
}

// ---- panels ------------------------------------------------------------------------

interface PanelsProps {
  projectId: number;
  panels: BoqPanel[];
  totalMaterialsCost: number;
  materials: BoqMaterialPrice[];
  edit: PanelEdit | null;
  setEdit: (update: (current: PanelEdit | null) => PanelEdit | null) => void;
  runChange: RunChange;
}

export function PanelsSection({
  projectId,
  panels,
  totalMaterialsCost,
  materials,
  edit,
  setEdit,
  runChange,
}: PanelsProps) {
  const quantity = panels.reduce((sum, p) => sum + p.quantity, 0);
  const area = panels.reduce((sum, p) => sum + lineArea(p), 0);
  const subtotals = materialSubtotals(panels);
  const headings = t.panels.columns;
  const typeCodes = Object.keys(PANEL_TYPE_LABELS);
  const materialCodes = materials.map((m) => m.material_code);

  const change = (text: Partial<PanelEdit['text']>, line: Partial<BoqPanel> = {}) =>
    setEdit((cur) => (cur ? { ...cur, line: { ...cur.line, ...line }, text: { ...cur.text, ...text } } : cur));

  const { save, remove } = lineActions(
    runChange,
    setEdit,
    (current) => commands.updatePanel(current.id, panelToSend(current)),
    t.panels.deleteAsk,
    (id) => commands.deletePanel(id),
  );

  return (
    <LineTable
      section="panels"
      icon={<Package size={16} className="text-accent" />}
      heading={t.panels.heading(panels.length, quantity, areaText(area))}
      addLabel={t.panels.add}
      onAdd={() => void runChange(() => commands.addPanel(projectId, newPanelLine(materials)))}
      columns={[
        { text: headings[0] },
        { text: headings[1] },
        ...headings.slice(2).map((text) => ({ text, right: true })),
        { text: '' },
      ]}
      emptyText={panels.length === 0 ? t.panels.none : null}
      footer={
        <>
          {(subtotals.length >= 2 ? subtotals : []).map((s) => (
            <tr key={s.code} className="border-t border-border/30 text-muted bg-border/5" data-subtotal={s.code}>
              <td colSpan={3} className={`${cell} pl-6 text-right italic`}>
                {t.panels.subtotal(s.code)}
              </td>
              <td className={`${cell} text-right`}>
                {s.quantity}
                {t.pieces}
              </td>
              <td className={`${cell} text-right`}>{areaText(s.area)}</td>
              <td />
              <td className={`${cell} text-right font-medium`}>{cellAmount(s.total)}</td>
              <td />
            </tr>
          ))}
          <TotalRow section="panels" label={t.panels.total} quantity={quantity}>
            <td className={`${cell} text-right`}>{areaText(area)}</td>
            <td />
            <td className={`${cell} text-right font-semibold text-accent whitespace-nowrap`}>
              {moneyAmount(totalMaterialsCost)}
            </td>
            <td />
          </TotalRow>
        </>
      }
    >
      {panels.map((p) =>
        edit && p.id === edit.id ? (
          <LineRow
            key={p.id}
            id={p.id}
            actions={{ editing: true, onSave: () => void save(edit), onCancel: () => setEdit(() => null) }}
          >
            <td className="p-1">
              <Select
                className={selectClass}
                aria-label={headings[0]}
                value={shownValue(edit.line.panel_type, typeCodes)}
                onChange={(e) => change({}, { panel_type: e.target.value })}
              >
                {typeCodes.map((code) => (
                  <option key={code} value={code}>
                    {PANEL_TYPE_LABELS[code]}
                  </option>
                ))}
              </Select>
            </td>
            <td className="p-1">
              <Select
                className={selectClass}
                aria-label={headings[1]}
                value={shownValue(edit.line.material_code, materialCodes)}
                onChange={(e) => change({}, { material_code: e.target.value })}
              >
                {materials.map((m) => (
                  <option key={m.material_code} value={m.material_code}>
                    {m.description}
                  </option>
                ))}
              </Select>
            </td>
            <td className="p-1">
              <div className="flex justify-end gap-1">
                {(['width', 'depth', 'thickness'] as const).map((key) => (
                  <input
                    key={key}
                    type="number"
                    name={key}
                    aria-label={key}
                    className={`${fieldClass} ${key === 'thickness' ? 'w-10' : 'w-14'}`}
                    value={edit.text[key]}
                    onChange={(e) => change({ [key]: e.target.value })}
                  />
                ))}
              </div>
            </td>
            <NumberCell
              name="quantity"
              label={headings[3]}
              width="w-12"
              value={edit.text.quantity}
              onChange={(quantity) => change({ quantity })}
            />
            <td colSpan={3} className="p-1 text-right text-muted">
              {t.panels.recount}
            </td>
          </LineRow>
        ) : (
          <LineRow
            key={p.id}
            id={p.id}
            actions={{
              editing: false,
              onEdit: () => setEdit(() => newPanelEdit(p)),
              onDelete: () => void remove(p.id as number),
            }}
          >
            <td className={cell}>{labelOf(PANEL_TYPE_LABELS, p.panel_type) ?? p.panel_type}</td>
            <td className={`${cell} text-muted`}>{p.material_code}</td>
            <td className={`${cell} text-right font-mono whitespace-nowrap`}>
              {shortNumber(p.width)}×{shortNumber(p.depth)}×{shortNumber(p.thickness)}
            </td>
            <td className={`${cell} text-right`}>{p.quantity}</td>
            <td className={`${cell} text-right`}>{areaText(lineArea(p))}</td>
            <td className={`${cell} text-right`}>{cellAmount(p.cost_per_m2)}</td>
            <td className={`${cell} text-right font-medium`}>{cellAmount(p.total_cost)}</td>
          </LineRow>
        ),
      )}
    </LineTable>
  );
}

// ---- hardware ----------------------------------------------------------------------

interface HardwareProps {
  projectId: number;
  hardware: BoqHardware[];
  totalHardwareCost: number;
  catalogue: BoqHardwarePrice[];
  edit: HardwareEdit | null;
  setEdit: (update: (current: HardwareEdit | null) => HardwareEdit | null) => void;
  runChange: RunChange;
}

function categoryText(category: string | null): string {
  if (category == null || category === '') return '—';
  return labelOf(HARDWARE_CATEGORY_LABELS, category) ?? category;
}

export function HardwareSection({
  projectId,
  hardware,
  totalHardwareCost,
  catalogue,
  edit,
  setEdit,
  runChange,
}: HardwareProps) {
  const quantity = hardware.reduce((sum, h) => sum + h.quantity, 0);
  const headings = t.hardware.columns;
  const codes = catalogue.map((row) => row.hardware_code);

  const setText = (text: Partial<HardwareEdit['text']>) =>
    setEdit((cur) => (cur ? { ...cur, text: { ...cur.text, ...text } } : cur));

  // Choosing a code takes the catalogue row's description, category and price with it.
  const chooseCode = (code: string) => {
    const row = catalogue.find((r) => r.hardware_code === code);
    setEdit((cur) =>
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
  };

  const { save, remove } = lineActions(
    runChange,
    setEdit,
    // A stored line may carry a null description or category; the store takes it as sent.
    (current) => commands.updateHardware(current.id, hardwareToSend(current) as BoqHardwareInput),
    t.hardware.deleteAsk,
    (id) => commands.deleteHardware(id),
  );

  return (
    <LineTable
      section="hardware"
      icon={<Wrench size={16} className="text-accent" />}
      heading={t.hardware.heading(hardware.length, quantity)}
      addLabel={t.hardware.add}
      onAdd={() => void runChange(() => commands.addHardware(projectId, newHardwareLine(catalogue)))}
      columns={[
        ...headings.slice(0, 3).map((text) => ({ text })),
        ...headings.slice(3).map((text) => ({ text, right: true })),
        { text: '' },
      ]}
      emptyText={hardware.length === 0 ? t.hardware.none : null}
      footer={
        <TotalRow section="hardware" label={t.hardware.total} quantity={quantity}>
          <td colSpan={2} className={`${cell} text-right font-semibold text-accent whitespace-nowrap`}>
            {moneyAmount(totalHardwareCost)}
          </td>
          <td />
        </TotalRow>
      }
    >
      {hardware.map((h) =>
        edit && h.id === edit.id ? (
          <LineRow
            key={h.id}
            id={h.id}
            actions={{ editing: true, onSave: () => void save(edit), onCancel: () => setEdit(() => null) }}
          >
            <td className="p-1">
              <Select
                className={selectClass}
                aria-label={headings[0]}
                value={shownValue(edit.line.hardware_code, codes)}
                onChange={(e) => chooseCode(e.target.value)}
              >
                {catalogue.map((row) => (
                  <option key={row.hardware_code} value={row.hardware_code}>
                    {row.description}
                  </option>
                ))}
              </Select>
            </td>
            <td colSpan={2} className="p-2 text-muted">
              {edit.line.description ? edit.line.description : '—'}
            </td>
            <NumberCell
              name="quantity"
              label={headings[3]}
              width="w-14"
              value={edit.text.quantity}
              onChange={(quantity) => setText({ quantity })}
            />
            <NumberCell
              name="cost_per_unit"
              label={headings[4]}
              width="w-16"
              value={edit.text.cost_per_unit}
              onChange={(cost_per_unit) => setText({ cost_per_unit })}
            />
            <td className="p-2 text-right text-muted">{t.hardware.recount}</td>
          </LineRow>
        ) : (
          <LineRow
            key={h.id}
            id={h.id}
            actions={{
              editing: false,
              onEdit: () => setEdit(() => newHardwareEdit(h)),
              onDelete: () => void remove(h.id as number),
            }}
          >
            <td className={`${cell} font-mono text-muted`}>{h.hardware_code}</td>
            <td className={cell}>{h.description ? h.description : '—'}</td>
            <td className={`${cell} text-muted`}>{categoryText(h.category)}</td>
            <td className={`${cell} text-right`}>{h.quantity}</td>
            <td className={`${cell} text-right`}>{cellAmount(h.cost_per_unit)}</td>
            <td className={`${cell} text-right font-medium`}>{cellAmount(h.total_cost)}</td>
          </LineRow>
        ),
      )}
    </LineTable>
  );
}
