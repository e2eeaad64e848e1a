import { act, fireEvent, render, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Select } from './Select';

const OPTIONS = [
  { value: 'a', label: 'Первый' },
  { value: 'b', label: 'Второй' },
  { value: 'c', label: 'Третий' },
];
const texts = (el: HTMLSelectElement) => [...el.options].map((o) => o.textContent);

describe('a drop-down whose entries come after the paint', () => {
  it.each<[string, string, string[]]>([
    ['an entry of the list', 'b', ['Второй']],
    ['a stored value outside it', 'zz', ['zz']],
  ])('shows %s alone at first, then the whole list after the frame', async (_case, value, first) => {
    const { container } = render(<Select value={value} options={OPTIONS} onChange={() => {}} entriesAfterPaint />);
    const el = container.querySelector('select') as HTMLSelectElement;
    expect([texts(el), el.value]).toEqual([first, value]);
    const all = OPTIONS.map((o) => o.label);
    await waitFor(() => expect(texts(el)).toEqual(value === 'zz' ? ['zz', ...all] : all));
    expect(el.value).toBe(value);
  });

  // The list the browser opens or steps through on the event is already the whole one.
  it.each([
    ['focused', (el: HTMLElement) => fireEvent.focus(el)],
    ['pressed', (el: HTMLElement) => fireEvent.mouseDown(el)],
    ['a key', (el: HTMLElement) => fireEvent.keyDown(el, { key: 'ArrowDown' })],
  ])('has every entry as soon as it is %s, and a choice is passed on', async (_case, reach) => {
    const onChange = vi.fn();
    vi.useFakeTimers();
    try {
      const { container } = render(<Select value="a" options={OPTIONS} onChange={onChange} entriesAfterPaint />);
      const el = container.querySelector('select') as HTMLSelectElement;
      expect(el.options).toHaveLength(1);
      reach(el);
      expect(texts(el)).toEqual(OPTIONS.map((o) => o.label));
      act(() => void fireEvent.change(el, { target: { value: 'c' } }));
      expect(onChange).toHaveBeenCalledWith('c');
    } finally {
      vi.useRealTimers();
    }
  });
});
