import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../src/testing/fakeBridge';
import { createEstimateForModel, estimateDescription } from './handOver';

afterEach(() => removeFakeBridge());

const WARDROBE = { type: 'wardrobe', dimensions: { W: 2000, H: 2400, D: 600 }, sections: [{ width: 1000, shelves: 3 }] };

describe('a model handed over from the chat', () => {
  it.each([
    [17, 'Шкаф\nвторая строка', 3, 'Модель #17\n\nИсходное ТЗ:\nШкаф\nвторая строка'],
    [0, null, 12, 'Модель #0 (авто-анализ, объектов: 12)'],
  ])('description of model %s', (id, tz, count, text) => expect(estimateDescription(id, tz, count)).toBe(text));

  it('is stored as an estimate and linked to the model under its id', async () => {
    const bridge = installFakeBridge();
    bridge.handlers.boq_create_project = () => 41;
    bridge.handlers.boq_link_to_model = () => null;
    const id = await createEstimateForModel({ userId: '7', model: WARDROBE, modelId: 1234, tzText: 'Шкаф-купе' });
    expect(id).toBe(41);
    const [create, link] = bridge.calls;
    expect(create.cmd).toBe('boq_create_project');
    expect(create.args).toMatchObject({ userId: '7', description: 'Модель #1234\n\nИсходное ТЗ:\nШкаф-купе', laborPercent: 25 });
    expect(link).toEqual({ cmd: 'boq_link_to_model', args: { projectId: 41, modelId: 1234, dslJson: JSON.stringify(WARDROBE) } });
  });

  it('stores nothing for a model without panels', async () => {
    const bridge = installFakeBridge();
    const model = { type: 'wardrobe', metadata: {}, objects: [{ element_type: 'fastener' }] };
    expect(await createEstimateForModel({ userId: '7', model, modelId: 1, tzText: null })).toBeNull();
    expect(bridge.calls).toEqual([]);
  });

  it('rejects with the store\'s text when the link fails', async () => {
    const bridge = installFakeBridge();
    bridge.handlers.boq_create_project = () => 5;
    bridge.handlers.boq_link_to_model = () => {
      throw 'Failed to open BOQ database at /x';
    };
    await expect(createEstimateForModel({ userId: '7', model: WARDROBE, modelId: 1, tzText: null })).rejects.toBe(
      'Failed to open BOQ database at /x',
    );
  });
});
