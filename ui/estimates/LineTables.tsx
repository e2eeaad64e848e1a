import { memo, useCallback, useMemo, useRef, type ComponentProps, type ComponentType, type ReactNode } from 'react';
import { Package, PenLine, Plus, Save, Trash2, Wrench, X } from 'lucide-react';
import { Select, type SelectOption } from '../src/components/Select';
import { fieldIsWrong, lineArea, panelTotals } from './lineEdits';
import {
  HARDWARE_CATEGORY_LABELS,
  PANEL_TYPE_LABELS,
  labelOf,
  type BoqHardware,
  type BoqHardwarePrice,
  type BoqMaterialPrice,
  type BoqPanel,
} from './records';
import { areaText, cellAmount, moneyAmount, shortNumber } from './screenFormat';
import { editorTexts as t } from './texts';
import { useHardwareEditing, usePanelEditing, useWorkingCopy, type EditStore, type RunChange } from './useLineEditing';
import { useWindowedRows } from './useWindowedRows';

// The two line tables of the estimate editor with their edit forms. Only the rows in and near the
// view are in the page; the columns have fixed widths and the cells one line each, so every row
// keeps its height whichever rows are shown.
//
// A line's form is the same row with the same cells, only their contents change, and it is as tall
// as a line: WebKit lays out and repaints the whole table (the whole view, here) when a row's cells
// are replaced or a row's height changes, and only the cells whose contents changed otherwise.

// The form's narrow number fields; a field that is not a number is marked.
const fieldClass = 'input text-xs px-1.5 py-1 text-right aria-[invalid=true]:border-red-400';
const selectClass = 'input text-xs px-1.5 py-1';
const cell = 'p-2 truncate';
// A form's cell: its fields (26 px) and this padding make the row as tall as a line's.
const formCell = 'px-1 py-[3px]';

// A form's drop-downs are drawn again only when their own value or entries change: a keystroke in
// a number field leaves them (and their options' selection) alone. Their catalogues' entries come
// in after the form has appeared.
const FormSelect = memo(function FormSelect(props: ComponentProps<typeof Select>) {
  return <Select entriesAfterPaint {...props} />;
});
const rowClass = 'border-t border-border/30 hover:bg-border/10';
const formRowClass = 'border-t border-accent/30 bg-accent/5';

interface Column {
  text: string;
  right?: boolean;
  /** A fixed width; columns without one share what is left. */
  width?: string;
}

/**
 * The row's two buttons: edit and delete, or, while the row is a form, save and cancel. The same
 * buttons either way, so the focus stays on the row when its form closes.
 */
function RowButtons({ editing, first, second }: { editing: boolean; first: () => void; second: () => void }) {
  const [a, b] = editing
    ? [
        { title: t.save, className: 'text-green-400 hover:text-green-300', icon: <Save size={12} /> },
        { title: t.cancel, className: 'text-muted hover:text-fg', icon: <X size={12} /> },
      ]
    : [
        { title: t.edit, className: 'text-muted hover:text-accent', icon: <PenLine size={12} /> },
        { title: t.remove, className: 'text-muted hover:text-red-400', icon: <Trash2 size={12} /> },
      ];
  return (
    <td className={`${editing ? 'p-1' : 'p-2'} whitespace-nowrap text-right`}>
      <button type="button" title={a.title} aria-label={a.title} className={`${a.className} mr-2`} onClick={first}>
        {a.icon}
      </button>
      <button type="button" title={b.title} aria-label={b.title} className={b.className} onClick={second}>
        {b.icon}
      </button>
    </td>
  );
}

interface RowActions<L> {
  open: (line: L) => void;
  cancel: () => void;
  save: () => void;
  remove: (id: number) => void;
}

/** A line as shown, or open in its form: one row element either way. */
function LineRow<L extends { id: number | null }>({
  line,
  editing,
  actions,
  children,
}: {
  line: L;
  editing: boolean;
  actions: RowActions<L>;
  children: ReactNode;
}) {
  const id = line.id as number;
  return (
    <tr
      className={editing ? formRowClass : rowClass}
      data-line-id={editing ? undefined : id}
      data-line-form={editing ? id : undefined}
    >
      {children}
      <RowButtons
        editing={editing}
        first={editing ? actions.save : () => actions.open(line)}
        second={editing ? actions.cancel : () => actions.remove(id)}
      />
    </tr>
  );
}

function NumberField({
  name,
  label,
  width,
  value,
  onChange,
}: {
  name: string;
  label: string;
  width: string;
  value: string;
  onChange: (text: string) => void;
}) {
  return (
    <input
      type="text"
      inputMode="decimal"
      name={name}
      aria-label={label}
      aria-invalid={fieldIsWrong(value)}
      className={`${fieldClass} ${width}`}
      value={value}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}

/** What the form's working copy shows, followed as the user types; only the form's row holds these. */
function Live<E>({ store, children }: { store: EditStore<E>; children: (edit: E) => ReactNode }) {
  const edit = useWorkingCopy(store);
  return edit ? children(edit) : null;
}

/** One of a line's cells that holds a form's field while the line is open. */
interface FieldCell<E> {
  /** The cell's classes as the line is shown, and while its form is open. */
  className: string;
  formClassName?: string;
  /** The cell's title as the line is shown. */
  title?: string;
  shown: ReactNode;
  /** The form's part of the cell, made from its working copy. */
  field: (edit: E) => ReactNode;
}

/**
 * What the line shows, or, while its form is open, its field followed as the user types. A plain
 * function rather than a component: rows are drawn often.
 */
function fieldCell<E>(editing: boolean, store: EditStore<E>, c: FieldCell<E>) {
  return (
    <td className={editing ? (c.formClassName ?? formCell) : c.className} title={editing ? undefined : c.title}>
      {editing ? <Live store={store}>{c.field}</Live> : c.shown}
    </td>
  );
}

/** What a row of either table is drawn from. */
interface CellsProps<L, E> {
  line: L;
  editing: boolean;
  editor: E;
  /** The entries of the line's catalogue drop-down. */
  options: SelectOption[];
}

/** A table's line made of its kind's cells; drawn again only when `sameLine` says it changed. */
function lineOf<L extends { id: number | null }, E extends RowActions<L>>(Cells: ComponentType<CellsProps<L, E>>) {
  return memo(function Line(props: CellsProps<L, E>) {
    return (
      <LineRow line={props.line} editing={props.editing} actions={props.editor}>
        <Cells {...props} />
      </LineRow>
    );
  }, sameLine);
}

/** Rows are drawn again only when their line's values, their form or their catalogue changed. */
function sameLine<L extends object, E>(a: CellsProps<L, E>, b: CellsProps<L, E>): boolean {
  if (a.editing !== b.editing || a.options !== b.options) return false;
  if (a.line === b.line) return true;
  const x = a.line as Record<string, unknown>;
  const y = b.line as Record<string, unknown>;
  const keys = Object.keys(x);
  return keys.length === Object.keys(y).length && keys.every((k) => Object.is(x[k], y[k]));
}

/**
 * Text over this cell and the fixed-width columns beside it, as a cell spanning them would show
 * it (a span would change the row's cells). `before`/`after` are the widths it reaches over.
 */
function OverCells({
  before = [],
  after = [],
  pad,
  right,
  children,
}: {
  before?: string[];
  after?: string[];
  /** The cell's padding, kept on either side. */
  pad: string;
  right?: boolean;
  children: ReactNode;
}) {
  const reach = (widths: string[]) => (widths.length ? `calc(${pad} - ${widths.join(' - ')})` : pad);
  return (
    <span
      className={`absolute inset-y-0 flex items-center ${right ? 'justify-end' : ''}`}
      style={{ left: reach(before), right: reach(after) }}
    >
      <span className="truncate min-w-0">{children}</span>
    </span>
  );
}

function HeaderRow({ columns }: { columns: Column[] }) {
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

function Spacer({ height, columns }: { height: number; columns: number }) {
  if (height <= 0) return null;
  return (
    <tr data-spacer="" aria-hidden="true" style={{ height }}>
      <td colSpan={columns} className="p-0" />
    </tr>
  );
}

interface LineTableProps<L> {
  section: string;
  icon: ReactNode;
  heading: string;
  addLabel: string;
  onAdd: () => void;
  columns: Column[];
  lines: L[];
  /** Shown across the table in place of the lines when there are none. */
  emptyText: string;
  renderLine: (line: L) => ReactNode;
  footer: ReactNode;
  scroller: HTMLElement | null;
}

/** The frame both line tables share: heading with the add button, column heads, lines, totals. */
function LineTable<L extends { id: number | null }>({
  section,
  icon,
  heading,
  addLabel,
  onAdd,
  columns,
  lines,
  emptyText,
  renderLine,
  footer,
  scroller,
}: LineTableProps<L>) {
  const body = useRef<HTMLTableSectionElement>(null);
  const keys = useMemo(() => lines.map((l) => l.id), [lines]);
  const rows = useWindowedRows(keys, scroller, body);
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
        <table className="w-full min-w-[48rem] table-fixed text-xs">
          <colgroup>
            {columns.map((c, i) => (
              <col key={i} style={c.width ? { width: c.width } : undefined} />
            ))}
          </colgroup>
          <HeaderRow columns={columns} />
          <tbody ref={body}>
            {lines.length === 0 && (
              <tr data-empty="">
                <td colSpan={columns.length} className="p-4 text-center italic text-muted">
                  {emptyText}
                </td>
              </tr>
            )}
            <Spacer height={rows.before} columns={columns.length} />
            {lines.slice(rows.start, rows.end).map(renderLine)}
            <Spacer height={rows.after} columns={columns.length} />
          </tbody>
          <tfoot>{footer}</tfoot>
        </table>
      </div>
    </section>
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

// ---- panels ------------------------------------------------------------------------

const PANEL_TYPE_OPTIONS: SelectOption[] = Object.entries(PANEL_TYPE_LABELS).map(([value, label]) => ({ value, label }));

type PanelEditing = ReturnType<typeof usePanelEditing>;

const PANEL_WIDTHS = [undefined, undefined, '11rem', '4rem', '5rem', '5rem', '6rem', '4rem'];

/** A panel's cells: the line as shown, or, while it is open, its form's fields in the same cells. */
function PanelCells({ line: p, editing, editor, options: materials }: CellsProps<BoqPanel, PanelEditing>) {
  const { store, change } = editor;
  const choosePanelType = useCallback((panel_type: string) => change({}, { panel_type }), [change]);
  const chooseMaterial = useCallback((material_code: string) => change({}, { material_code }), [change]);
  const headings = t.panels.columns;
  return (
    <>
      {fieldCell(editing, store, {
        className: cell,
        shown: labelOf(PANEL_TYPE_LABELS, p.panel_type) ?? p.panel_type,
        field: (edit) => (
          <FormSelect
            className={selectClass}
            aria-label={headings[0]}
            value={edit.line.panel_type}
            options={PANEL_TYPE_OPTIONS}
            onChange={choosePanelType}
          />
        ),
      })}
      {fieldCell(editing, store, {
        className: `${cell} text-muted`,
        shown: p.material_code,
        field: (edit) => (
          <FormSelect
            className={selectClass}
            aria-label={headings[1]}
            value={edit.line.material_code}
            options={materials}
            onChange={chooseMaterial}
          />
        ),
      })}
      {fieldCell(editing, store, {
        className: `${cell} text-right font-mono`,
        shown: (
          <>
            {shortNumber(p.width)}×{shortNumber(p.depth)}×{shortNumber(p.thickness)}
          </>
        ),
        field: (edit) => (
          <div className="flex justify-end gap-1">
            {(['width', 'depth', 'thickness'] as const).map((key) => (
              <NumberField
                key={key}
                name={key}
                label={key}
                width={key === 'thickness' ? 'w-10' : 'w-14'}
                value={edit.text[key]}
                onChange={(text) => change({ [key]: text })}
              />
            ))}
          </div>
        ),
      })}
      {fieldCell(editing, store, {
        className: `${cell} text-right`,
        formClassName: `${formCell} text-right`,
        shown: p.quantity,
        field: (edit) => (
          <NumberField
            name="quantity"
            label={headings[3]}
            width="w-12"
            value={edit.text.quantity}
            onChange={(quantity) => change({ quantity })}
          />
        ),
      })}
      <td className={editing ? formCell : `${cell} text-right`}>{editing ? null : areaText(lineArea(p))}</td>
      <td className={editing ? formCell : `${cell} text-right`}>{editing ? null : cellAmount(p.cost_per_m2)}</td>
      <td className={editing ? `${formCell} relative text-muted` : `${cell} text-right font-medium`}>
        {editing ? (
          <OverCells before={[PANEL_WIDTHS[4]!, PANEL_WIDTHS[5]!]} pad="0.25rem" right>
            {t.panels.recount}
          </OverCells>
        ) : (
          cellAmount(p.total_cost)
        )}
      </td>
    </>
  );
}

const PanelLine = lineOf(PanelCells);

interface PanelsProps {
  projectId: number;
  panels: BoqPanel[];
  totalMaterialsCost: number;
  materials: BoqMaterialPrice[];
  runChange: RunChange;
  scroller: HTMLElement | null;
}

export const PanelsSection = memo(function PanelsSection({
  projectId,
  panels,
  totalMaterialsCost,
  materials,
  runChange,
  scroller,
}: PanelsProps) {
  const editor = usePanelEditing(projectId, materials, runChange);
  const totals = useMemo(() => panelTotals(panels), [panels]);
  const materialOptions = useMemo(
    () => materials.map((m) => ({ value: m.material_code, label: m.description })),
    [materials],
  );
  const headings = t.panels.columns;
  const columns = headings
    .map((text, i): Column => ({ text, right: i >= 2, width: PANEL_WIDTHS[i] }))
    .concat({ text: '', width: PANEL_WIDTHS[7] });
  const { editedId } = editor;
  const subtotals = totals.byMaterial.length >= 2 ? totals.byMaterial : [];

  return (
    <LineTable
      section="panels"
      icon={<Package size={16} className="text-accent" />}
      heading={t.panels.heading(panels.length, totals.quantity, areaText(totals.area))}
      addLabel={t.panels.add}
      onAdd={editor.add}
      columns={columns}
      lines={panels}
      emptyText={t.panels.none}
      scroller={scroller}
      renderLine={(p) => (
        <PanelLine key={p.id} line={p} editing={p.id === editedId} editor={editor} options={materialOptions} />
      )}
      footer={
        <>
          {subtotals.map((s) => (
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
          <TotalRow section="panels" label={t.panels.total} quantity={totals.quantity}>
            <td className={`${cell} text-right`}>{areaText(totals.area)}</td>
            <td />
            <td className={`${cell} text-right font-semibold text-accent`}>{moneyAmount(totalMaterialsCost)}</td>
            <td />
          </TotalRow>
        </>
      }
    />
  );
});

// ---- hardware ----------------------------------------------------------------------

type HardwareEditing = ReturnType<typeof useHardwareEditing>;

function categoryText(category: string | null): string {
  if (category == null || category === '') return '—';
  return labelOf(HARDWARE_CATEGORY_LABELS, category) ?? category;
}

const HARDWARE_WIDTHS = ['9rem', undefined, '8rem', '4.5rem', '5rem', '6rem', '4rem'];

/** A fitting's cells: the line as shown, or, while it is open, its form's fields in the same cells. */
function HardwareCells({ line: h, editing, editor, options: catalogue }: CellsProps<BoqHardware, HardwareEditing>) {
  const { store, chooseCode, setText } = editor;
  const headings = t.hardware.columns;
  const description = h.description ? h.description : '—';
  return (
    <>
      {fieldCell(editing, store, {
        className: `${cell} font-mono text-muted`,
        shown: h.hardware_code,
        field: (edit) => (
          <FormSelect
            className={selectClass}
            aria-label={headings[0]}
            value={edit.line.hardware_code}
            options={catalogue}
            onChange={chooseCode}
          />
        ),
      })}
      {fieldCell(editing, store, {
        className: cell,
        formClassName: 'p-2 relative text-muted',
        title: description,
        shown: description,
        field: (edit) => (
          <OverCells after={[HARDWARE_WIDTHS[2]!]} pad="0.5rem">
            {edit.line.description ? edit.line.description : '—'}
          </OverCells>
        ),
      })}
      <td className={editing ? 'p-2' : `${cell} text-muted`}>{editing ? null : categoryText(h.category)}</td>
      {fieldCell(editing, store, {
        className: `${cell} text-right`,
        formClassName: `${formCell} text-right`,
        shown: h.quantity,
        field: (edit) => (
          <NumberField
            name="quantity"
            label={headings[3]}
            width="w-14"
            value={edit.text.quantity}
            onChange={(quantity) => setText({ quantity })}
          />
        ),
      })}
      {fieldCell(editing, store, {
        className: `${cell} text-right`,
        formClassName: `${formCell} text-right`,
        shown: cellAmount(h.cost_per_unit),
        field: (edit) => (
          <NumberField
            name="cost_per_unit"
            label={headings[4]}
            width="w-16"
            value={edit.text.cost_per_unit}
            onChange={(cost_per_unit) => setText({ cost_per_unit })}
          />
        ),
      })}
      <td className={editing ? 'p-2 text-right text-muted truncate' : `${cell} text-right font-medium`}>
        {editing ? t.hardware.recount : cellAmount(h.total_cost)}
      </td>
    </>
  );
}

const HardwareLine = lineOf(HardwareCells);

interface HardwareProps {
  projectId: number;
  hardware: BoqHardware[];
  totalHardwareCost: number;
  catalogue: BoqHardwarePrice[];
  runChange: RunChange;
  scroller: HTMLElement | null;
}

export const HardwareSection = memo(function HardwareSection({
  projectId,
  hardware,
  totalHardwareCost,
  catalogue,
  runChange,
  scroller,
}: HardwareProps) {
  const editor = useHardwareEditing(projectId, catalogue, runChange);
  const quantity = useMemo(() => hardware.reduce((sum, h) => sum + h.quantity, 0), [hardware]);
  const codeOptions = useMemo(
    () => catalogue.map((row) => ({ value: row.hardware_code, label: row.description })),
    [catalogue],
  );
  const headings = t.hardware.columns;
  const columns = headings
    .map((text, i): Column => ({ text, right: i >= 3, width: HARDWARE_WIDTHS[i] }))
    .concat({ text: '', width: HARDWARE_WIDTHS[6] });
  const { editedId } = editor;

  return (
    <LineTable
      section="hardware"
      icon={<Wrench size={16} className="text-accent" />}
      heading={t.hardware.heading(hardware.length, quantity)}
      addLabel={t.hardware.add}
      onAdd={editor.add}
      columns={columns}
      lines={hardware}
      emptyText={t.hardware.none}
      scroller={scroller}
      renderLine={(h) => (
        <HardwareLine key={h.id} line={h} editing={h.id === editedId} editor={editor} options={codeOptions} />
      )}
      footer={
        <TotalRow section="hardware" label={t.hardware.total} quantity={quantity}>
          <td colSpan={2} className={`${cell} text-right font-semibold text-accent`}>
            {moneyAmount(totalHardwareCost)}
          </td>
          <td />
        </TotalRow>
      }
    />
  );
});
