import { describe, expect, it } from 'vitest';
import { canGoOn, progressPercent, questionnaireUserId, resultView, withAnswer } from './questionnaireRules';

describe('progress', () => {
  it.each([
    [1, 8, 13],
    [1, 12, 8],
    [2, 12, 17],
    [5, 8, 63],
    [12, 12, 100],
    [1, 1, 100],
    [1, 3, 33],
    [2, 3, 67],
  ])('%d of %d is %d %%', (current, total, percent) => {
    expect(progressPercent(current, total)).toBe(percent);
  });
});

describe('answers', () => {
  it('replaces only the answer to the question chosen and never changes the earlier object', () => {
    const first = withAnswer({}, 'q1', 'a');
    const second = withAnswer(first, 'q2', 'b');
    const changed = withAnswer(second, 'q1', 'c');
    expect(first).toEqual({ q1: 'a' });
    expect(second).toEqual({ q1: 'a', q2: 'b' });
    expect(changed).toEqual({ q1: 'c', q2: 'b' });
  });

  it('goes on only from an answered question while nothing is being sent', () => {
    expect(canGoOn({}, 'q1', false)).toBe(false);
    expect(canGoOn({ q1: 'a' }, 'q1', false)).toBe(true);
    expect(canGoOn({ q1: 'a' }, 'q1', true)).toBe(false);
    expect(canGoOn({ q1: 'a' }, 'q2', false)).toBe(false);
    expect(canGoOn({ q1: 'a' }, 'toString', false)).toBe(false);
  });

  it('answers under "device_" and the time in milliseconds', () => {
    expect(questionnaireUserId(1765950000123)).toBe('device_1765950000123');
  });
});

describe('result', () => {
  const params = (n: number) => Object.fromEntries(Array.from({ length: n }, (_, i) => [`p${i}`, `v${i}`]));
  const rules = (n: number) => Array.from({ length: n }, (_, i) => `r${i}`);

  it.each([
    [0, 0, 0],
    [6, 6, 0],
    [7, 6, 1],
  ])('%d enabled rules give %d chips and %d more', (count, chips, more) => {
    const view = resultView({ parameters: {}, enabled_rules: rules(count), disabled_rules: [] });
    expect([view.ruleCount, view.chips.length, view.moreRules]).toEqual([count, chips, more]);
  });

  it.each([
    [20, 20, 0],
    [21, 20, 1],
  ])('%d parameters give %d rows and %d more', (count, rows, more) => {
    const view = resultView({ parameters: params(count), enabled_rules: [], disabled_rules: [] });
    expect([view.parameterCount, view.rows.length, view.moreParameters]).toEqual([count, rows, more]);
  });

  it('counts and shows a rule listed twice twice', () => {
    const view = resultView({ parameters: {}, enabled_rules: ['a', 'a'], disabled_rules: [] });
    expect(view.chips).toEqual(['a', 'a']);
    expect(view.ruleCount).toBe(2);
  });
});
