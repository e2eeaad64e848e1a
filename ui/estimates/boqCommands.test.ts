import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../src/testing/fakeBridge';
import { boqCommands } from './boqCommands';
import { ESTIMATE_STATUS_CLASSES, ESTIMATE_STATUS_LABELS, PANEL_TYPE_LABELS, labelOf } from './records';

afterEach(() => removeFakeBridge());

function bridgeAnswering(reply: unknown = null) {
  const fake = installFakeBridge();
  fake.invoke = async (cmd, args) => {
    fake.calls.push({ cmd, args });
    return reply;
  };
  return fake;
}

const panel = {
  panel_type: 'side',
  material_code: 'LDSP_16_white',
  width: 600,
  depth: 2400,
  thickness: 16,
  quantity: 2,
  edge_pattern: '1111',
};
const fitting = { hardware_code: 'Blum_110', quantity: 4, cost_per_unit: 0 };

describe('boqCommands sends one command with camelCase arguments', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['listProjects', () => boqCommands.listProjects('7'), 'boq_list_projects', { userId: '7' }],
    ['loadProject', () => boqCommands.loadProject(3), 'boq_load_project', { projectId: 3 }],
    ['deleteProject', () => boqCommands.deleteProject(3), 'boq_delete_project', { projectId: 3 }],
    ['updateStatus', () => boqCommands.updateStatus(3, 'approved'), 'boq_update_status', { projectId: 3, status: 'approved' }],
    ['linkToModel without text', () => boqCommands.linkToModel(3, 99), 'boq_link_to_model', { projectId: 3, modelId: 99, dslJson: null }],
    ['linkToModel with text', () => boqCommands.linkToModel(3, 99, '{"type":"shelf"}'), 'boq_link_to_model', { projectId: 3, modelId: 99, dslJson: '{"type":"shelf"}' }],
    ['listMaterials', () => boqCommands.listMaterials(), 'boq_list_materials', {}],
    ['listHardware', () => boqCommands.listHardware(), 'boq_list_hardware', {}],
    ['updatePanel', () => boqCommands.updatePanel(5, panel), 'boq_update_panel', { panelId: 5, panel }],
    ['deletePanel', () => boqCommands.deletePanel(5), 'boq_delete_panel', { panelId: 5 }],
    ['addPanel', () => boqCommands.addPanel(3, panel), 'boq_add_panel', { projectId: 3, panel }],
    ['updateHardware', () => boqCommands.updateHardware(6, fitting), 'boq_update_hardware', { hardwareId: 6, hardware: fitting }],
    ['deleteHardware', () => boqCommands.deleteHardware(6), 'boq_delete_hardware', { hardwareId: 6 }],
    ['addHardware', () => boqCommands.addHardware(3, fitting), 'boq_add_hardware', { projectId: 3, hardware: fitting }],
    ['updateSettings', () => boqCommands.updateSettings(3, 30, 2.5), 'boq_update_settings', { projectId: 3, laborPercent: 30, retailMultiplier: 2.5 }],
  ])('%s', async (_name, call, cmd, args) => {
    const fake = bridgeAnswering();
    await call();
    expect(fake.calls).toEqual([{ cmd, args }]);
  });

  it('createProject fills only an absent or null description and labour percentage', async () => {
    const fake = bridgeAnswering(41);
    const base = { userId: '7', name: 'Шкаф', panels: [panel], hardware: [fitting] };
    expect(await boqCommands.createProject(base)).toBe(41);
    await boqCommands.createProject({ ...base, description: null, laborPercent: null });
    await boqCommands.createProject({ ...base, description: '', laborPercent: 0 });
    const sent = fake.calls.map((c) => c.args as Record<string, unknown>);
    expect(fake.calls.every((c) => c.cmd === 'boq_create_project')).toBe(true);
    expect(sent[0]).toEqual({ ...base, description: null, laborPercent: 25 });
    expect(sent[1]).toEqual({ ...base, description: null, laborPercent: 25 });
    expect(sent[2]).toEqual({ ...base, description: '', laborPercent: 0 });
    // Draft hardware without a description or category leaves them out of the JSON text.
    expect(JSON.stringify(sent[0].hardware)).toBe('[{"hardware_code":"Blum_110","quantity":4,"cost_per_unit":0}]');
  });

  it('passes the reply through and the native error text as the rejection', async () => {
    const fake = installFakeBridge();
    fake.handlers.boq_load_project = () => {
      throw 'Query returned no rows';
    };
    await expect(boqCommands.loadProject(1)).rejects.toBe('Query returned no rows');
    fake.handlers.boq_update_settings = () => 1234.5;
    expect(await boqCommands.updateSettings(1, 25, 3.5)).toBe(1234.5);
  });
});

describe('label tables', () => {
  it('keep the order of the drop-down lists and give nothing for an unknown code', () => {
    expect(Object.keys(PANEL_TYPE_LABELS)).toEqual(['side', 'top', 'bottom', 'back', 'shelf', 'door', 'facade', 'divider', 'custom']);
    expect(Object.keys(ESTIMATE_STATUS_LABELS)).toEqual(['draft', 'approved', 'modeled', 'archived']);
    expect(labelOf(ESTIMATE_STATUS_LABELS, 'sent')).toBeUndefined();
    expect(labelOf(ESTIMATE_STATUS_CLASSES, 'sent')).toBeUndefined();
    expect(labelOf(PANEL_TYPE_LABELS, 'toString')).toBeUndefined();
    expect(labelOf(ESTIMATE_STATUS_LABELS, 'modeled')).toBe('Смоделирована');
  });
});
