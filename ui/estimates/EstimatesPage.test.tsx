import { act, cleanup, fireEvent, getDefaultNormalizer, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../src/store/appStore';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../src/testing/fakeBridge';
import { EstimatesPage } from './EstimatesPage';
import type { BoqProjectDetails, BoqProjectSummary } from './records';

// A zone east of UTC, so a stored UTC time late in the day falls on the next local day.
process.env.TZ = 'Asia/Vladivostok';

let bridge: FakeBridge;
let confirmAnswer: boolean;

function summary(id: number, extra: Partial<BoqProjectSummary> = {}): BoqProjectSummary {
  return {
    id,
    name: `Шкаф ${id}`,
    status: 'draft',
    total_cost: 1000,
    created_at: '2026-03-01 10:00:00',
    panel_count: 2,
    hardware_count: 3,
    ...extra,
  };
}

function details(id: number): BoqProjectDetails {
  return {
    project: {
      id,
      user_id: '7',
      name: `Шкаф ${id}`,
      description: null,
      status: 'draft',
      created_at: '2026-03-01 10:00:00',
      updated_at: null,
      total_materials_cost: 0,
      total_hardware_cost: 0,
      labor_percent: 25,
      retail_multiplier: 3.5,
      total_cost: 0,
      linked_model_id: null,
      linked_dsl_json: null,
    },
    panels: [],
    hardware: [],
  };
}

// Money is written with no-break spaces, which the default matcher would fold into plain ones.
const exact = { normalizer: getDefaultNormalizer({ collapseWhitespace: false }) };

const listCalls = () => bridge.calls.filter((c) => c.cmd === 'boq_list_projects');

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.handlers.boq_list_materials = () => [];
  bridge.handlers.boq_list_hardware = () => [];
  bridge.handlers.boq_load_project = ({ projectId }) => details(projectId);
  confirmAnswer = true;
  vi.stubGlobal('confirm', vi.fn(async () => confirmAnswer));
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  useAppStore.setState({ user: { id: 7, name: 'Иван' } });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  removeFakeBridge();
});

describe('estimates list', () => {
  it('shows the tiles in the order received, with the total in roubles and the local creation date', async () => {
    bridge.handlers.boq_list_projects = () => [
      summary(2, { name: 'Кухня', status: 'modeled', total_cost: 1234567.5, created_at: '2026-01-05 23:30:00' }),
      summary(1, { status: 'unknown' }),
    ];
    const { container } = render(<EstimatesPage />);
    await screen.findByText('Кухня');
    expect(listCalls()[0].args).toEqual({ userId: '7' });

    const tiles = container.querySelectorAll('[data-estimate-id]');
    expect([...tiles].map((el) => el.getAttribute('data-estimate-id'))).toEqual(['2', '1']);
    const first = within(tiles[0] as HTMLElement);
    expect(first.getByText('1\u00a0234\u00a0568 ₽', exact)).toBeTruthy();
    // 23:30 UTC on 5 January is already 6 January in Vladivostok.
    expect(first.getByText('06.01.2026')).toBeTruthy();
    expect(first.getByText('Смоделирована').className).toContain('text-green-400');
    expect(tiles[1].textContent).not.toContain('undefined');
  });

  it('says there are no estimates only when the store answered with none', async () => {
    bridge.handlers.boq_list_projects = () => [];
    render(<EstimatesPage />);
    expect(await screen.findByText('Пока нет ни одной сметы')).toBeTruthy();
    expect(screen.getByText('"Передать в смету"').className).toContain('text-accent');
  });

  it('shows a failed load with the native text and a retry that loads again', async () => {
    bridge.handlers.boq_list_projects = () => {
      throw 'Failed to open BOQ database at /x/boq.db';
    };
    render(<EstimatesPage />);
    expect(await screen.findByText('Не удалось загрузить список смет')).toBeTruthy();
    expect(screen.getByText('Не удалось открыть базу данных программы: /x/boq.db.')).toBeTruthy();
    expect(screen.queryByText('Пока нет ни одной сметы')).toBeNull();
    expect(console.error).toHaveBeenCalledWith('Failed to load BOQ projects:', 'Failed to open BOQ database at /x/boq.db');

    bridge.handlers.boq_list_projects = () => [summary(5)];
    fireEvent.click(screen.getByRole('button', { name: /Повторить/ }));
    expect(await screen.findByText('Шкаф 5')).toBeTruthy();
    expect(screen.queryByText('Не удалось загрузить список смет')).toBeNull();
  });

  it('keeps the list it has when a later load fails, and says so', async () => {
    let fail = false;
    bridge.handlers.boq_list_projects = () => {
      if (fail) throw 'disk I/O error';
      return [summary(1)];
    };
    render(<EstimatesPage />);
    fireEvent.click(await screen.findByText('Шкаф 1'));
    fail = true;
    fireEvent.click(await screen.findByRole('button', { name: /Назад/ }));
    expect(await screen.findByText('disk I/O error')).toBeTruthy();
    expect(screen.getByText('Шкаф 1')).toBeTruthy();
  });

  it('archives only after confirmation, never opens the tile, and loads the list again', async () => {
    let listed = [summary(1), summary(2)];
    bridge.handlers.boq_list_projects = () => listed;
    bridge.handlers.boq_delete_project = ({ projectId }) => {
      listed = listed.filter((p) => p.id !== projectId);
      return null;
    };
    const { container } = render(<EstimatesPage />);
    await screen.findByText('Шкаф 1');
    const archiveOf = (id: number) =>
      within(container.querySelector(`[data-estimate-id="${id}"]`) as HTMLElement).getByRole('button', {
        name: 'Архивировать',
      });

    confirmAnswer = false;
    await act(async () => fireEvent.click(archiveOf(1)));
    expect(confirm).toHaveBeenCalledWith('Архивировать смету?');
    expect(bridge.calls.some((c) => c.cmd === 'boq_delete_project')).toBe(false);
    expect(listCalls()).toHaveLength(1);

    confirmAnswer = true;
    await act(async () => fireEvent.click(archiveOf(1)));
    await waitFor(() => expect(screen.queryByText('Шкаф 1')).toBeNull());
    expect(bridge.calls.find((c) => c.cmd === 'boq_delete_project')?.args).toEqual({ projectId: 1 });
    expect(bridge.calls.some((c) => c.cmd === 'boq_load_project')).toBe(false);
  });

  it('shows a refused archive and keeps the estimate', async () => {
    bridge.handlers.boq_list_projects = () => [summary(1)];
    bridge.handlers.boq_delete_project = () => {
      throw 'Query returned no rows';
    };
    const { container } = render(<EstimatesPage />);
    await screen.findByText('Шкаф 1');
    const tile = container.querySelector('[data-estimate-id="1"]') as HTMLElement;
    await act(async () => fireEvent.click(within(tile).getByRole('button', { name: 'Архивировать' })));
    expect(await screen.findByText('Query returned no rows')).toBeTruthy();
    expect(screen.getByText('Шкаф 1')).toBeTruthy();
  });

  it('opens the editor from a tile and shows the list, loaded again, after it closes', async () => {
    let listed = [summary(1)];
    bridge.handlers.boq_list_projects = () => listed;
    render(<EstimatesPage />);
    fireEvent.click(await screen.findByText('Открыть детали'));
    expect(await screen.findByRole('heading', { name: 'Шкаф 1' })).toBeTruthy();
    expect(screen.queryByText('Смета проектов (BOQ)')).toBeNull();

    listed = [summary(1, { total_cost: 4200 })];
    fireEvent.click(screen.getByRole('button', { name: /Назад/ }));
    expect(await screen.findByText('4\u00a0200 ₽', exact)).toBeTruthy();
    expect(listCalls()).toHaveLength(2);
  });
});
