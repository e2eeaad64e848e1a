import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACTIVE_CHAT_KEY, CHATS_KEY, GREETING_MESSAGE, useAppStore } from '../src/store/appStore';
import { endPageTest, renderPage, startPageTest, where } from '../src/testing/page';
import type { Chat, ChatMessage } from '../src/types';
import { HistoryPage, formatChatTime, historyOrder, messageCount } from './HistoryPage';

const at = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo - 1, d, h, mi).getTime();

function chat(id: string, updatedAt: number, extra: Partial<Chat> = {}): Chat {
  return { id, title: `Чат ${id}`, createdAt: updatedAt, updatedAt, messages: [GREETING_MESSAGE], currentDsl: null, ...extra };
}

const user: ChatMessage = { role: 'user', text: 'шкаф' };
const answered: ChatMessage = { role: 'ai', text: 'Готово', js: 'AddPanel();', dsl: { type: 'wardrobe' } };
const noScript: ChatMessage = { role: 'ai', text: 'Готово' };
const failed: ChatMessage = { role: 'error', text: 'Ошибка: unknown' };

describe('formatChatTime', () => {
  afterEach(() => vi.useRealTimers());

  it.each<[string, number, number, string]>([
    ['earlier today', at(2025, 1, 5, 9, 30), at(2025, 1, 5, 9, 5), 'сегодня, 09:05'],
    ['today at midnight', at(2025, 1, 5, 9, 30), at(2025, 1, 5, 0, 0), 'сегодня, 00:00'],
    ['yesterday one minute before midnight', at(2025, 1, 5, 0, 1), at(2025, 1, 4, 23, 59), '04.01.2025 23:59'],
    ['across the new year', at(2025, 1, 1, 0, 10), at(2024, 12, 31, 23, 59), '31.12.2024 23:59'],
    ['same day and month a year before', at(2025, 1, 5, 10, 0), at(2024, 1, 5, 9, 5), '05.01.2024 09:05'],
    ['tomorrow', at(2025, 1, 5, 23, 59), at(2025, 1, 6, 0, 0), '06.01.2025 00:00'],
    ['afternoon on the 24-hour clock', at(2025, 6, 30, 18, 0), at(2025, 6, 30, 17, 45), 'сегодня, 17:45'],
  ])('%s', (_name, now, moment, expected) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now);
    expect(formatChatTime(moment)).toBe(expected);
  });
});

describe('rows', () => {
  it.each<[string, ChatMessage[], number]>([
    ['a new chat', [GREETING_MESSAGE], 0],
    ['a request and its scripted answer', [GREETING_MESSAGE, user, answered], 2],
    ['an answer without a script', [GREETING_MESSAGE, user, noScript], 1],
    ['an answer with an empty script', [GREETING_MESSAGE, user, { ...answered, js: '' }], 1],
    ['a failed generation', [GREETING_MESSAGE, user, failed], 2],
  ])('message count: %s', (_name, messages, expected) => {
    expect(messageCount({ messages })).toBe(expected);
  });

  it('newest first, equal times in the store\'s order, the store\'s list untouched', () => {
    const list = [chat('a', 1), chat('b', 3), chat('c', 1), chat('d', 2)];
    expect(historyOrder(list).map((c) => c.id)).toEqual(['b', 'd', 'a', 'c']);
    expect(list.map((c) => c.id)).toEqual(['a', 'b', 'c', 'd']);
  });
});

// ---- the page ------------------------------------------------------------------------

const show = () => renderPage(<HistoryPage />, { at: '/history' });

const rowOf = (title: string) => screen.getByText(title).closest('[role="button"]') as HTMLElement;
const secondLine = (title: string) => rowOf(title).querySelector('.text-sm')!.textContent;

beforeEach(async () => {
  await startPageTest();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(at(2025, 3, 10, 12, 0));
});

afterEach(endPageTest);

describe('HistoryPage', () => {
  it('shows the empty-state card without a list when there is no chat', () => {
    useAppStore.setState({ chats: [], activeChatId: null });
    show();
    expect(screen.getByText('История моделей')).toBeTruthy();
    expect(screen.getByText('История пока пуста. Создайте первую модель во вкладке «Новая модель».')).toBeTruthy();
    expect(screen.queryByTestId('history-list')).toBeNull();
  });

  it('lists newest first with the items each chat has', () => {
    useAppStore.setState({
      chats: [
        chat('plain', at(2025, 3, 9, 23, 59)),
        chat('full', at(2025, 3, 10, 9, 5), {
          messages: [GREETING_MESSAGE, user, answered],
          currentDsl: { type: 'wardrobe', dimensions: { W: 1800, H: 2400, D: 600 }, api: 'v5' },
        }),
        chat('notype', at(2025, 3, 8, 8, 0), {
          messages: [GREETING_MESSAGE, user, failed],
          currentDsl: { dimensions: { W: 800, H: 720, D: 560 }, api: 'v4' },
        }),
      ],
      activeChatId: 'plain',
    });
    show();
    const titles = Array.from(document.querySelectorAll('[data-testid="history-list"] .font-medium'), (e) => e.textContent);
    expect(titles).toEqual(['Чат full', 'Чат plain', 'Чат notype']);
    expect(secondLine('Чат full')).toBe('сегодня, 09:05Тип: wardrobe1800×2400×600 ммAPI: v52 сообщ.');
    expect(secondLine('Чат plain')).toBe('09.03.2025 23:590 сообщ.');
    expect(secondLine('Чат notype')).toBe('08.03.2025 08:00800×720×560 ммAPI: Legacy2 сообщ.');
  });

  it('a click on a row makes the chat active and opens /chat', async () => {
    useAppStore.setState({ chats: [chat('a', 2), chat('b', 1)], activeChatId: 'a' });
    show();
    fireEvent.click(screen.getByText('Чат b'));
    expect(useAppStore.getState().activeChatId).toBe('b');
    expect(localStorage.getItem(ACTIVE_CHAT_KEY)).toBe('b');
    await waitFor(() => expect(where()).toBe('/chat'));
  });

  it.each<[string, boolean, string[], string | null]>([
    ['declined', false, ['a', 'b', 'c'], 'b'],
    ['confirmed, the active chat', true, ['a', 'c'], 'a'],
  ])('deleting, %s: never opens the chat', async (_name, yes, left, active) => {
    // The store's order differs from the page's: the store's first remaining chat becomes active.
    useAppStore.setState({ chats: [chat('a', 1), chat('b', 3), chat('c', 2)], activeChatId: 'b' });
    let answer!: (v: boolean) => void;
    const confirm = vi.spyOn(window, 'confirm').mockImplementation(
      () => new Promise<boolean>((done) => (answer = done)) as unknown as boolean,
    );
    show();
    fireEvent.click(rowOf('Чат b').querySelector('button[title="Удалить чат"]')!);
    expect(confirm).toHaveBeenCalledWith('Удалить этот чат безвозвратно?');
    // Nothing happens before the answer.
    expect(useAppStore.getState().chats).toHaveLength(3);
    await act(async () => answer(yes));
    expect(useAppStore.getState().chats.map((c) => c.id)).toEqual(left);
    expect(useAppStore.getState().activeChatId).toBe(active);
    expect(where()).toBe('/history');
    if (yes) {
      expect(JSON.parse(localStorage.getItem(CHATS_KEY)!).map((c: Chat) => c.id)).toEqual(['c', 'a']);
      expect(localStorage.getItem(ACTIVE_CHAT_KEY)).toBe('a');
    }
  });

  it('deleting the last chat brings the empty-state card at once and removes the active key', async () => {
    useAppStore.setState({ chats: [chat('only', 1)], activeChatId: 'only' });
    localStorage.setItem(ACTIVE_CHAT_KEY, 'only');
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    show();
    await act(async () => {
      fireEvent.click(screen.getByTitle('Удалить чат'));
    });
    expect(screen.getByText(/История пока пуста/)).toBeTruthy();
    expect(useAppStore.getState().activeChatId).toBeNull();
    expect(localStorage.getItem(ACTIVE_CHAT_KEY)).toBeNull();
  });
});
