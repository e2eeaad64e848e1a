import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DrawingsPage } from './DrawingsPage';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const rows = () => Array.from(document.querySelectorAll('[data-drawing]')).map((el) => el.getAttribute('data-drawing'));
const input = () => screen.getByPlaceholderText(/Добавь петли Blum, убери F_con/) as HTMLTextAreaElement;
const bubbles = (role: string) =>
  Array.from(document.querySelectorAll(`[data-role="${role}"] .whitespace-pre-wrap`)).map((el) => el.textContent);

describe('drawings screen', () => {
  it('searches the samples and counts the whole list', () => {
    render(<DrawingsPage />);
    expect(screen.getByText('Добро пожаловать в модуль чертежей')).toBeTruthy();
    const search = screen.getByPlaceholderText('Поиск чертежей...');
    fireEvent.change(search, { target: { value: 'КУХНЯ' } });
    expect(rows()).toEqual(['2']);
    fireEvent.change(search, { target: { value: 'шкаф кухня' } });
    expect(rows()).toEqual([]);
    expect(screen.getByText('Ничего не найдено')).toBeTruthy();
    expect(screen.getByText('Всего: 3')).toBeTruthy();
    expect(screen.getByText('Утверждено: 1')).toBeTruthy();
  });

  it('keeps one chat across selections; Enter sends as typed and a pending answer blocks the next', () => {
    render(<DrawingsPage />);
    fireEvent.click(screen.getByText('Шкаф-купе 2000x600x2400'));
    expect(screen.getByText('ID: 1')).toBeTruthy();
    expect(screen.getByText('Статус: Черновик')).toBeTruthy();

    fireEvent.change(input(), { target: { value: '   ' } });
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(bubbles('user')).toEqual([]);

    fireEvent.change(input(), { target: { value: '  петли\nBlum' } });
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(bubbles('user')).toEqual(['  петли\nBlum']);
    expect(input().value).toBe('');
    expect(input().disabled).toBe(true);
    expect(screen.getByText('AI думает...')).toBeTruthy();
    fireEvent.click(screen.getByText('💡 Убери F_con'));
    expect(input().value).toBe('Убери все конфирматы F_con с видимых стенок');
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(bubbles('user')).toHaveLength(1);

    fireEvent.click(screen.getByText('Кухня Г-образная'));
    expect(screen.getByText('ID: 2')).toBeTruthy();
    act(() => void vi.advanceTimersByTime(1000));
    expect(bubbles('assistant')).toEqual(['Понял ваш запрос. Сейчас обновлю чертёж...']);
    expect(bubbles('user')).toEqual(['  петли\nBlum']);
    expect(input().disabled).toBe(false);
  });
});
