import { describe, expect, it } from 'vitest';
import type { Standards } from '../src/types';
import { canSave, summaryRows, typeSpecificEntries } from './standardsRules';

const base: Standards = {
  carcass_material: null,
  fastener: null,
  back_panel: { material: null, mount: null },
  plinth: { type: null, height: null },
  edge: null,
  prohibitions: [],
};

const values = (s: Partial<Standards>) => summaryRows({ ...base, ...s } as Standards).map((r) => r.value);

describe('summary rows', () => {
  it.each([
    [{ carcass_material: 'ЛДСП 18 мм', edge: 'ABS 0.4' }, ['ЛДСП 18 мм', null, null, null, 'ABS 0.4']],
    [{ carcass_material: '' }, ['', null, null, null, null]],
    [{ back_panel: { material: 'МДФ 6', mount: 'в паз' } }, [null, null, 'МДФ 6 (в паз)', null, null]],
    [{ back_panel: { material: 'МДФ 6', mount: '' } }, [null, null, 'МДФ 6', null, null]],
    [{ back_panel: { material: null, mount: 'в паз' } }, [null, null, null, null, null]],
    [{ plinth: { type: 'отдельный', height: 100 } }, [null, null, null, 'отдельный, 100 мм', null]],
    [{ plinth: { type: 'отдельный', height: 0 } }, [null, null, null, 'отдельный', null]],
    [{ plinth: { type: '', height: 100 } }, [null, null, null, null, null]],
  ])('%j', (s, expected) => {
    expect(values(s as Partial<Standards>)).toEqual(expected);
  });

  it('has the five labels in order and survives a record without its nested members', () => {
    const rows = summaryRows({ carcass_material: 'ЛДСП' } as unknown as Standards);
    expect(rows.map((r) => r.label)).toEqual(['Материал каркаса', 'Крепёж', 'Задняя стенка', 'Цоколь', 'Кромка']);
    expect(rows.map((r) => r.value)).toEqual(['ЛДСП', null, null, null, null]);
  });

  it('keeps set settings per kind of item in the service\'s order and a kind with none by name alone', () => {
    const s = {
      ...base,
      type_specific: {
        wardrobe: { doors: 'Aristo', drawers: null, soft_close: true, gap: 0, note: '', count: 3, list: ['a'] },
        kitchen: { hinges: null, extra: false },
      },
    } as Standards;
    expect(typeSpecificEntries(s)).toEqual([
      {
        kind: 'wardrobe',
        settings: [
          ['doors', 'Aristo'],
          ['soft_close', 'true'],
          ['count', '3'],
          ['list', '["a"]'],
        ],
      },
      { kind: 'kitchen', settings: [] },
    ]);
    expect(typeSpecificEntries({ ...base, type_specific: null })).toEqual([]);
  });
});

describe('save rules', () => {
  it.each([
    [{ text: 'ЛДСП', saving: false, loaded: true, edited: false }, true],
    [{ text: '   \n', saving: false, loaded: true, edited: true }, false],
    [{ text: 'ЛДСП', saving: true, loaded: true, edited: true }, false],
    // after a failed load only a text of the user's own may be saved
    [{ text: '', saving: false, loaded: false, edited: false }, false],
    [{ text: 'ЛДСП', saving: false, loaded: false, edited: false }, false],
    [{ text: 'ЛДСП', saving: false, loaded: false, edited: true }, true],
  ])('%j → %s', (state, expected) => {
    expect(canSave(state)).toBe(expected);
  });
});
