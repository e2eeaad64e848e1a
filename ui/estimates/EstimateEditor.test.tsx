import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../src/testing/fakeBridge';
import { EstimateEditor } from './EstimateEditor';
import type { BoqHardware, BoqPanel, BoqProjectDetails } from './records';

let bridge: FakeBridge;
let store: BoqProjectDetails;
let nextId: number;
/** Commands the fake store refuses, with the native text. */
let refuse: Record<string, string>;

const PRICES: Record<string, number> = { LDSP_16_white: 1000, MDF_18: 2000 };

function panel(id: number, extra: Partial<BoqPanel> = {}): BoqPanel {
  return {
    id,
    panel_type: 'side',
    material_code: 'LDSP_16_white',
    width: 1000,
    depth: 500,
    thickness: 16,
    quantity: 1,
    edge_pattern: '1111',
    edge_material: null,
    area_m2: null,
    cost_per_m2: null,
    edge_cost: null,
    total_cost: null,
    notes: 'kept',
    ...extra,
  };
}

function hardware(id: number, extra: Partial<BoqHardware> = {}): BoqHardware {
  return {
    id,
    hardware_code: 'Blum_110',
    description: 'Петля',
    category: 'hinge',
    quantity: 2,
    cost_per_unit: 100,
    total_cost: 200,
    notes: null,
    ...extra,
  };
}

// Prices lines and totals the way the store does, in miniature, so the screen can only show them.
function price() {
  for (const p of store.panels) {
    p.area_m2 = (p.width * p.depth) / 1e6;
    p.cost_per_m2 = PRICES[p.material_code] ?? 0;
    p.total_cost = p.area_m2 * p.quantity * p.cost_per_m2;
  }
  for (const h of store.hardware) h.total_cost = h.quantity * h.cost_per_unit;
  const pr = store.project;
  pr.total_materials_cost = store.panels.reduce((s, p) => s + (p.total_cost ?? 0), 0);
  pr.total_hardware_cost = store.hardware.reduce((s, h) => s + (h.total_cost ?? 0), 0);
  pr.total_cost =
    (pr.total_materials_cost * (1 + pr.labor_percent / 100) + pr.total_hardware_cost) * pr.retail_multiplier;
}

function command(name: string, body: (args: any) => unknown) {
  bridge.handlers[name] = (args) => {
    if (refuse[name]) throw refuse[name];
    const reply = body(args);
    price();
    return reply;
  };
}

beforeEach(() => {
  nextId = 100;
  refuse = {};
  store = {
    project: {
      id: 1,
      user_id: '7',
      name: 'Шкаф-купе',
      description: 'Первая строка\nвторая',
      status: 'draft',
      created_at: '2026-03-01 10:00:00',
      updated_at: null,
      total_materials_cost: 0,
      total_hardware_cost: 0,
      labor_percent: 12.5,
      retail_multiplier: 3.5,
      total_cost: 0,
      linked_model_id: 42,
      linked_dsl_json: null,
    },
    panels: [panel(1), panel(2, { material_code: 'MDF_18' }), panel(3)],
    hardware: [hardware(10)],
  };
  price();
  bridge = installFakeBridge();
  bridge.handlers.boq_list_materials = () => [
    { material_code: 'LDSP_16_white', description: 'ЛДСП белая 16 мм', category: 'c', thickness_mm: 16, cost_per_m2: 1000, edge_cost_per_m: 0, currency: 'RUB' },
    { material_code: 'MDF_18', description: 'МДФ 18 мм', category: 'm', thickness_mm: 18, cost_per_m2: 2000, edge_cost_per_m: 0, currency: 'RUB' },
  ];
  bridge.handlers.boq_list_hardware = () => [];
  command('boq_load_project', () => structuredClone(store));
  command('boq_update_status', ({ status }) => void (store.project.status = status));
  command('boq_update_settings', ({ laborPercent, retailMultiplier }) => {
    store.project.labor_percent = laborPercent;
    store.project.retail_multiplier = retailMultiplier;
  });
  command('boq_add_panel', ({ panel: p }) => {
    store.panels.push({ ...panel(nextId), ...p, id: nextId });
    return nextId++;
  });
  command('boq_update_panel', ({ panelId, panel: p }) => {
    if (!Number.isInteger(p.quantity)) throw 'invalid args `panel` for command `boq_update_panel`: invalid type';
    store.panels = store.panels.map((q) => (q.id === panelId ? { ...p, id: panelId } : q));
  });
  command('boq_delete_panel', ({ panelId }) => void (store.panels = store.panels.filter((q) => q.id !== panelId)));
  command('boq_add_hardware', ({ hardware: h }) => {
    store.hardware.push({ ...hardware(nextId), ...h, id: nextId });
    return nextId++;
  });
  vi.stubGlobal('confirm', vi.fn(async () => true));
  vi.stubGlobal('alert', vi.fn());
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  removeFakeBridge();
});

const loads = () => bridge.calls.filter((c) => c.cmd === 'boq_load_project').length;
const sent = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const summaryRow = (name: string) => document.querySelector(`[data-summary-row="${name}"]`)?.textContent;

async function open(props: Partial<Parameters<typeof EstimateEditor>[0]> = {}) {
  const onClose = vi.fn();
  const view = render(<EstimateEditor projectId={1} onClose={onClose} {...props} />);
  await screen.findByRole('heading', { name: 'Шкаф-купе' });
  return { ...view, onClose };
}

describe('estimate editor', () => {
  it('shows the lines and the totals as the store keeps them', async () => {
    const { container } = await open();
    // 3 panels of 0.5 m²: two at 1000 ₽/m², one at 2000 ₽/m².
    expect(screen.getByText('Панели (3 поз., 3 шт, 1.500 м²)')).toBeTruthy();
    expect(screen.getByText('Фурнитура (1 поз., 2 шт)')).toBeTruthy();
    expect(summaryRow('materials')).toBe('2\u00a0000 ₽');
    expect(summaryRow('hardware')).toBe('200 ₽');
    expect(summaryRow('labour')).toBe('250 ₽');
    expect(summaryRow('cost')).toBe('2\u00a0450 ₽');
    // The retail total is the store's figure, not multiplied on the page.
    expect(summaryRow('total')).toBe('8\u00a0575 ₽');
    // Subtotals per material in the order each first occurs.
    const subtotals = [...container.querySelectorAll('[data-subtotal]')].map((el) => el.getAttribute('data-subtotal'));
    expect(subtotals).toEqual(['LDSP_16_white', 'MDF_18']);
    expect(screen.getByText('🔗 Связана с моделью #42')).toBeTruthy();
    const hinge = [...(container.querySelector('[data-line-id="10"]') as HTMLElement).children].map((td) => td.textContent);
    expect(hinge.slice(0, 6)).toEqual(['Blum_110', 'Петля', 'Петля', '2', '100', '200']);
    expect((screen.getByLabelText('labor') as HTMLInputElement).value).toBe('12.5');
  });

  it('after each change loads the estimate again, so the totals follow the store', async () => {
    await open();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Добавить панель/ })));
    await screen.findByText('Панели (4 поз., 4 шт, 1.680 м²)');
    expect(sent('boq_add_panel')[0]).toEqual({
      projectId: 1,
      panel: { panel_type: 'shelf', material_code: 'LDSP_16_white', width: 600, depth: 300, thickness: 16, quantity: 1, edge_pattern: '1111' },
    });
    expect(summaryRow('materials')).toBe('2\u00a0180 ₽');

    await act(async () => fireEvent.click(screen.getByRole('button', { name: /^\s*Добавить$/ })));
    await waitFor(() => expect(summaryRow('hardware')).toBe('200 ₽'));
    expect(sent('boq_add_hardware')[0]).toEqual({ projectId: 1, hardware: { hardware_code: 'SH_F18', quantity: 1, cost_per_unit: 0 } });
    expect(loads()).toBe(3);
  });

  it('shows a refused status or settings change with the native text and shows what is stored', async () => {
    await open();
    refuse.boq_update_status = 'database is locked';
    await act(async () => fireEvent.change(screen.getByLabelText('status'), { target: { value: 'approved' } }));
    expect(await screen.findByText('database is locked')).toBeTruthy();
    expect(screen.getByText('Изменение не сохранено')).toBeTruthy();
    expect(loads()).toBe(2);
    expect((screen.getByLabelText('status') as HTMLSelectElement).value).toBe('draft');

    refuse.boq_update_settings = 'attempt to write a readonly database';
    const labor = screen.getByLabelText('labor') as HTMLInputElement;
    fireEvent.change(labor, { target: { value: '40' } });
    await act(async () => fireEvent.blur(labor));
    expect(await screen.findByText('attempt to write a readonly database')).toBeTruthy();
    expect((screen.getByLabelText('labor') as HTMLInputElement).value).toBe('12.5');

    // A change the store takes clears the notice.
    delete refuse.boq_update_status;
    await act(async () => fireEvent.change(screen.getByLabelText('status'), { target: { value: 'approved' } }));
    await waitFor(() => expect((screen.getByLabelText('status') as HTMLSelectElement).value).toBe('approved'));
    expect(screen.queryByText('Изменение не сохранено')).toBeNull();
  });

  it.each([
    ['', '', 25, 3.5],
    ['0', '0', 0, 3.5],
    ['12.5', '50', 12.5, 50],
  ])('settings fields %j and %j send %d and %d', async (labor, retail, laborPercent, retailMultiplier) => {
    await open();
    fireEvent.change(screen.getByLabelText('labor'), { target: { value: labor } });
    fireEvent.change(screen.getByLabelText('retail'), { target: { value: retail } });
    await act(async () => fireEvent.blur(screen.getByLabelText('retail')));
    await waitFor(() => expect(sent('boq_update_settings')).toEqual([{ projectId: 1, laborPercent, retailMultiplier }]));
    await waitFor(() => expect((screen.getByLabelText('labor') as HTMLInputElement).value).toBe(String(laborPercent)));
  });

  it('a refused line save keeps the form with its working copy and shows the reason', async () => {
    const { container } = await open();
    const row = () => container.querySelector('[data-line-id="2"]') as HTMLElement;
    fireEvent.click(within(row()).getByRole('button', { name: 'Изменить' }));
    const form = () => container.querySelector('[data-line-form="2"]') as HTMLElement;
    fireEvent.change(within(form()).getByLabelText('Кол-во'), { target: { value: '1.5' } });
    // Chosen as a user does: the drop-down is pressed, then an entry taken.
    fireEvent.mouseDown(within(form()).getByLabelText('Материал'));
    fireEvent.change(within(form()).getByLabelText('Материал'), { target: { value: 'LDSP_16_white' } });
    await act(async () => fireEvent.click(within(form()).getByRole('button', { name: 'Сохранить' })));
    expect(await screen.findByText(/команда «boq_update_panel» получила неверные данные/)).toBeTruthy();
    expect(loads()).toBe(2);
    expect((within(form()).getByLabelText('Кол-во') as HTMLInputElement).value).toBe('1.5');

    fireEvent.change(within(form()).getByLabelText('Кол-во'), { target: { value: '2' } });
    await act(async () => fireEvent.click(within(form()).getByRole('button', { name: 'Сохранить' })));
    await waitFor(() => expect(container.querySelector('[data-line-form="2"]')).toBeNull());
    // The whole line went back, with the members the form does not touch as loaded.
    expect(sent('boq_update_panel')[1]).toEqual({
      panelId: 2,
      panel: { ...panel(2), material_code: 'LDSP_16_white', quantity: 2, area_m2: 0.5, cost_per_m2: 2000, total_cost: 1000 },
    });
    expect(within(row()).getByText('1.000')).toBeTruthy();
    expect(summaryRow('materials')).toBe('2\u00a0000 ₽');
  });

  it('one form per table: a second panel form drops the first, while a hardware form keeps its changes across reloads', async () => {
    const { container } = await open();
    const editOf = (id: number) =>
      within(container.querySelector(`[data-line-id="${id}"]`) as HTMLElement).getByRole('button', { name: 'Изменить' });
    const form = (id: number) => container.querySelector(`[data-line-form="${id}"]`) as HTMLElement | null;
    fireEvent.click(editOf(10));
    fireEvent.change(within(form(10)!).getByLabelText('Кол-во'), { target: { value: '7' } });
    fireEvent.click(editOf(1));
    fireEvent.change(within(form(1)!).getByLabelText('Кол-во'), { target: { value: '9' } });
    fireEvent.click(editOf(3));
    expect(form(1)).toBeNull();
    fireEvent.click(editOf(1));
    expect((within(form(1)!).getByLabelText('Кол-во') as HTMLInputElement).value).toBe('1');

    expect(form(3)).toBeNull();

    await act(async () => fireEvent.click(within(form(1)!).getByRole('button', { name: 'Сохранить' })));
    await waitFor(() => expect(form(1)).toBeNull());
    expect(loads()).toBe(2);
    expect((within(form(10)!).getByLabelText('Кол-во') as HTMLInputElement).value).toBe('7');
  });

  it('a reload that fails keeps what was loaded and says so, with a retry', async () => {
    await open();
    refuse.boq_load_project = 'unable to open database file';
    await act(async () => fireEvent.change(screen.getByLabelText('status'), { target: { value: 'approved' } }));
    expect(await screen.findByText('unable to open database file')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Шкаф-купе' })).toBeTruthy();
    delete refuse.boq_load_project;
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Повторить/ })));
    await waitFor(() => expect((screen.getByLabelText('status') as HTMLSelectElement).value).toBe('approved'));
    expect(screen.queryByText('unable to open database file')).toBeNull();
  });

  it('deletes a line only after confirmation', async () => {
    const { container } = await open();
    vi.mocked(confirm).mockResolvedValueOnce(false as never);
    const del = () => within(container.querySelector('[data-line-id="1"]') as HTMLElement).getByRole('button', { name: 'Удалить' });
    await act(async () => fireEvent.click(del()));
    expect(confirm).toHaveBeenCalledWith('Удалить панель?');
    expect(sent('boq_delete_panel')).toEqual([]);
    await act(async () => fireEvent.click(del()));
    await waitFor(() => expect(container.querySelector('[data-line-id="1"]')).toBeNull());
    expect(sent('boq_delete_panel')).toEqual([{ panelId: 1 }]);
  });

  it('a first load that fails says so, with the way back and a retry', async () => {
    refuse.boq_load_project = 'Query returned no rows';
    const onClose = vi.fn();
    render(<EstimateEditor projectId={1} onClose={onClose} />);
    expect(await screen.findByText('Query returned no rows')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Назад/ }));
    expect(onClose).toHaveBeenCalled();
    delete refuse.boq_load_project;
    fireEvent.click(screen.getByRole('button', { name: /Повторить/ }));
    expect(await screen.findByRole('heading', { name: 'Шкаф-купе' })).toBeTruthy();
  });

  it('offers the four exports in order', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: /Экспорт/ }));
    expect(screen.getAllByRole('menuitem').map((el) => el.textContent)).toEqual([
      'PDF (для клиента)',
      'Excel (.xlsx)',
      'CSV',
      'JSON',
    ]);
    // A reload leaves the menu open; only its button or a choice closes it.
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Добавить панель/ })));
    await screen.findByText('Панели (4 поз., 4 шт, 1.680 м²)');
    expect(screen.getByRole('menu')).toBeTruthy();
  });

  it('an export that fails is shown in a message box; a cancelled one shows nothing', async () => {
    const runExport = vi.fn(async (_d: BoqProjectDetails, format: string) => {
      if (format === 'csv') throw 'forbidden path: /x.csv';
      return null;
    });
    const formats = [
      { value: 'csv', label: 'CSV' },
      { value: 'json', label: 'JSON' },
    ];
    await open({ exportFormats: formats, runExport });
    fireEvent.click(screen.getByRole('button', { name: /Экспорт/ }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'JSON' })));
    expect(alert).not.toHaveBeenCalled();
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Экспорт/ }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'CSV' })));
    expect(alert).toHaveBeenCalledWith('❌ Ошибка экспорта: forbidden path: /x.csv');
    expect(runExport.mock.calls[1][0].project.name).toBe('Шкаф-купе');
  });
});

const HARDWARE_CATALOGUE = [
  { hardware_code: 'Blum_110', description: 'Петля Blum', category: 'hinge', supplier: null, cost_per_unit: 150, currency: 'RUB' },
  { hardware_code: 'SH_F18', description: 'Конфирмат', category: 'fastener', supplier: null, cost_per_unit: 5, currency: 'RUB' },
];

const select = (label: string, scope: HTMLElement = document.body) => within(scope).getByLabelText(label) as HTMLSelectElement;
const optionTexts = (el: HTMLSelectElement) => [...el.options].map((o) => o.textContent);

describe('drop-downs and number fields of the editor', () => {
  beforeEach(() => {
    bridge.handlers.boq_list_hardware = () => HARDWARE_CATALOGUE;
    command('boq_update_hardware', ({ hardwareId, hardware: h }) => {
      store.hardware = store.hardware.map((q) => (q.id === hardwareId ? { ...h, id: hardwareId } : q));
    });
  });

  const panelForm = (container: HTMLElement, id: number) => {
    fireEvent.click(within(container.querySelector(`[data-line-id="${id}"]`) as HTMLElement).getByRole('button', { name: 'Изменить' }));
    return container.querySelector(`[data-line-form="${id}"]`) as HTMLElement;
  };

  // Each drop-down whose stored value is not among its entries: the stored value as it is comes
  // first and is chosen; choosing an entry changes it, and the change is what is sent.
  it.each<[string, (s: BoqProjectDetails) => void, (c: HTMLElement) => HTMLSelectElement, string, string, () => unknown]>([
    [
      'a panel type outside the label table',
      (s) => void (s.panels[0].panel_type = 'plinth'),
      (c) => select('Тип', panelForm(c, 1)),
      'plinth',
      'side',
      () => (sent('boq_update_panel')[0] as { panel: BoqPanel }).panel.panel_type,
    ],
    [
      'a material code the catalogue lacks',
      (s) => void (s.panels[0].material_code = 'OAK_40'),
      (c) => select('Материал', panelForm(c, 1)),
      'OAK_40',
      'LDSP_16_white',
      () => (sent('boq_update_panel')[0] as { panel: BoqPanel }).panel.material_code,
    ],
    [
      'a fitting code the catalogue lacks',
      (s) => void (s.hardware[0].hardware_code = 'Custom_7'),
      (c) => {
        fireEvent.click(within(c.querySelector('[data-line-id="10"]') as HTMLElement).getByRole('button', { name: 'Изменить' }));
        return select('Код', c.querySelector('[data-line-form="10"]') as HTMLElement);
      },
      'Custom_7',
      'Blum_110',
      () => (sent('boq_update_hardware')[0] as { hardware: BoqHardware }).hardware.hardware_code,
    ],
    [
      'a status outside the label table',
      (s) => void (s.project.status = 'sent'),
      () => select('status'),
      'sent',
      'draft',
      () => (sent('boq_update_status')[0] as { status: string }).status,
    ],
  ])('%s is shown as stored and any choice changes it', async (_case, stored, dropDown, own, first, sentValue) => {
    stored(store);
    const { container } = await open();
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === 'boq_list_hardware')).toBe(true));
    const el = dropDown(container);
    // A form's drop-down takes its whole list after the form has been painted.
    await waitFor(() => expect(el.options.length).toBeGreaterThan(1));
    expect(el.value).toBe(own);
    expect(optionTexts(el)[0]).toBe(own);
    expect([...el.options].filter((o) => o.value === own)).toHaveLength(1);
    await act(async () => fireEvent.change(el, { target: { value: first } }));
    const save = container.querySelector('[data-line-form] button[title="Сохранить"]');
    if (save) await act(async () => fireEvent.click(save));
    await waitFor(() => expect(sentValue()).toBe(first));
  });

  it('saving without touching such a drop-down sends the line\'s own value', async () => {
    store.panels[0] = panel(1, { panel_type: 'plinth', material_code: 'OAK_40' });
    const { container } = await open();
    const form = panelForm(container, 1);
    await act(async () => fireEvent.click(within(form).getByRole('button', { name: 'Сохранить' })));
    await waitFor(() => expect(sent('boq_update_panel')).toHaveLength(1));
    const { panel: p } = sent('boq_update_panel')[0] as { panel: BoqPanel };
    expect([p.panel_type, p.material_code]).toEqual(['plinth', 'OAK_40']);
  });

  // What a typed field sends: a decimal comma reads as a point; text that is not a number is
  // marked and nothing is saved.
  it.each<[string, string, string, number | null]>([
    ['panel', 'width', '750,5', 750.5],
    ['panel', 'quantity', '3', 3],
    ['panel', 'width', 'abc', null],
    ['panel', 'depth', '12,5,1', null],
    ['panel', 'width', '', 0],
    ['hardware', 'cost_per_unit', '12,5', 12.5],
    ['hardware', 'cost_per_unit', 'abc', null],
    ['hardware', 'quantity', '4', 4],
  ])('%s %s typed as %j sends %s', async (table, field, text, value) => {
    const { container } = await open();
    const id = table === 'panel' ? 1 : 10;
    fireEvent.click(within(container.querySelector(`[data-line-id="${id}"]`) as HTMLElement).getByRole('button', { name: 'Изменить' }));
    const form = container.querySelector(`[data-line-form="${id}"]`) as HTMLElement;
    const input = form.querySelector(`input[name="${field}"]`) as HTMLInputElement;
    fireEvent.change(input, { target: { value: text } });
    expect(input.getAttribute('aria-invalid')).toBe(String(value === null));
    await act(async () => fireEvent.click(within(form).getByRole('button', { name: 'Сохранить' })));
    const cmd = table === 'panel' ? 'boq_update_panel' : 'boq_update_hardware';
    if (value === null) {
      expect(sent(cmd)).toEqual([]);
      expect(container.querySelector(`[data-line-form="${id}"]`)).not.toBeNull();
      return;
    }
    await waitFor(() => expect(sent(cmd)).toHaveLength(1));
    expect((sent(cmd)[0] as Record<string, Record<string, number>>)[table === 'panel' ? 'panel' : 'hardware'][field]).toBe(value);
  });

  it.each<[string, string, string, { laborPercent: number; retailMultiplier: number } | null]>([
    ['2,8', 'retail', '2,8', { laborPercent: 12.5, retailMultiplier: 2.8 }],
    ['12,5 labour', 'labor', '12,5', { laborPercent: 12.5, retailMultiplier: 3.5 }],
    ['abc', 'labor', 'abc', null],
    ['1,2,3', 'retail', '1,2,3', null],
  ])('the settings field %s: %s typed as %j', async (_name, field, text, expected) => {
    await open();
    const input = screen.getByLabelText(field) as HTMLInputElement;
    fireEvent.change(input, { target: { value: text } });
    await act(async () => fireEvent.blur(input));
    expect(input.getAttribute('aria-invalid')).toBe(String(expected === null));
    if (expected === null) {
      expect(sent('boq_update_settings')).toEqual([]);
      expect(input.value).toBe(text);
    } else {
      await waitFor(() => expect(sent('boq_update_settings')).toEqual([{ projectId: 1, ...expected }]));
    }
  });
});

describe('refreshing in place', () => {
  it('a reload after leaving one settings field keeps the other field, its text and its focus', async () => {
    await open();
    let answer: (() => void) | undefined;
    const load = bridge.handlers.boq_load_project;
    bridge.handlers.boq_load_project = (args) => new Promise((done) => (answer = () => done(load(args))));

    const labor = screen.getByLabelText('labor') as HTMLInputElement;
    const retail = screen.getByLabelText('retail') as HTMLInputElement;
    labor.focus();
    fireEvent.change(labor, { target: { value: '40' } });
    // Clicking the retail field leaves the labour field: its value is saved and a reload starts.
    retail.focus();
    await act(async () => fireEvent.blur(labor));
    fireEvent.change(retail, { target: { value: '2,' } });
    await waitFor(() => expect(answer).toBeDefined());
    await act(async () => answer!());

    expect(screen.queryByText(/Загрузка сметы/)).toBeNull();
    expect(screen.getByLabelText('retail')).toBe(retail);
    expect(document.activeElement).toBe(retail);
    expect(retail.value).toBe('2,');
    expect(labor.value).toBe('40');
    expect(store.project.labor_percent).toBe(40);

    bridge.handlers.boq_load_project = load;
    fireEvent.change(retail, { target: { value: '2,5' } });
    await act(async () => fireEvent.blur(retail));
    await waitFor(() => expect(sent('boq_update_settings').at(-1)).toEqual({ projectId: 1, laborPercent: 40, retailMultiplier: 2.5 }));
    await waitFor(() => expect(retail.value).toBe('2.5'));
  });

  it('a saved line is shown in place: no loading line, the same row, the focus on its buttons', async () => {
    const { container } = await open();
    const row = container.querySelector('[data-line-id="2"]') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Изменить' }));
    const form = container.querySelector('[data-line-form="2"]') as HTMLElement;
    expect(form).toBe(row);
    fireEvent.change(within(form).getByLabelText('Кол-во'), { target: { value: '3' } });
    const save = within(form).getByRole('button', { name: 'Сохранить' });
    save.focus();
    await act(async () => fireEvent.click(save));
    await waitFor(() => expect(row.children[3].textContent).toBe('3'));
    expect(container.querySelector('[data-line-id="2"]')).toBe(row);
    expect(document.activeElement).toBe(within(row).getByRole('button', { name: 'Изменить' }));
    expect(summaryRow('materials')).toBe('4\u00a0000 ₽');
  });

  // WebKit lays out and repaints the whole table when a row's cells are replaced; their contents may change.
  it.each([
    ['a panel', 2, '(пересчёт при сохранении)'],
    ['a fitting', 10, 'Петля'],
  ])("%s's form keeps the row's own cells, opened and closed", async (_, id, shown) => {
    const { container } = await open();
    const row = container.querySelector(`[data-line-id="${id}"]`) as HTMLElement;
    const cells = [...row.children];
    fireEvent.click(within(row).getByRole('button', { name: 'Изменить' }));
    expect(container.querySelector(`[data-line-form="${id}"]`)).toBe(row);
    expect(within(row).getByLabelText('Кол-во')).toBeTruthy();
    expect(within(row).getByText(shown)).toBeTruthy();
    expect(row.children).toHaveLength(cells.length);
    cells.forEach((c, i) => expect(row.children[i]).toBe(c));
    fireEvent.click(within(row).getByRole('button', { name: 'Отмена' }));
    expect(row.dataset.lineId).toBe(String(id));
    cells.forEach((c, i) => expect(row.children[i]).toBe(c));
  });

  it('a large estimate has only the lines near the view in the page, and exact sums', async () => {
    store.panels = Array.from({ length: 1000 }, (_, i) => panel(i + 1, { quantity: 1 + (i % 3), material_code: i % 2 ? 'MDF_18' : 'LDSP_16_white' }));
    price();
    const { container } = await open();
    const rows = container.querySelectorAll('[data-section="panels"] [data-line-id]');
    expect(rows.length).toBeGreaterThan(10);
    expect(rows.length).toBeLessThan(200);
    // 334 lines of 1, 333 of 2 and 333 of 3 pieces, each 0.5 m².
    expect(screen.getByText('Панели (1000 поз., 1999 шт, 999.500 м²)')).toBeTruthy();
    expect(container.querySelector('[data-total="panels"]')!.textContent).toContain('1999 шт');
    const mdf = store.panels.filter((p) => p.material_code === 'MDF_18').reduce((n, p) => n + p.quantity, 0);
    expect(container.querySelector('[data-subtotal="MDF_18"]')!.textContent).toContain(`${mdf} шт`);
  });
});

