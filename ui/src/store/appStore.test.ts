import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ACTIVE_CHAT_KEY,
  CHATS_KEY,
  DEFAULT_EXCHANGE_DIR,
  EXCHANGE_DIR_KEY,
  GREETING_MESSAGE,
  chatTitle,
  createAppStore,
  saveChats,
} from './appStore';
import type { Chat, ChatMessage, FurnitureModel } from '../types';

function chat(id: string, updatedAt: number, extra: Partial<Chat> = {}): Chat {
  return {
    id,
    title: 'Новая модель',
    createdAt: updatedAt,
    updatedAt,
    messages: [GREETING_MESSAGE],
    currentDsl: null,
    ...extra,
  };
}

function stored(): Chat[] | null {
  const text = localStorage.getItem(CHATS_KEY);
  return text === null ? null : (JSON.parse(text) as Chat[]);
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('start from storage', () => {
  it('first start: no chats, no active chat, the default folder written back', () => {
    const s = createAppStore().getState();
    expect(s.chats).toEqual([]);
    expect(s.activeChatId).toBeNull();
    expect(s.bazisExchangeDir).toBe(DEFAULT_EXCHANGE_DIR);
    expect(localStorage.getItem(EXCHANGE_DIR_KEY)).toBe(DEFAULT_EXCHANGE_DIR);
    expect(localStorage.getItem(CHATS_KEY)).toBeNull();
  });

  it.each([
    ['empty', '', DEFAULT_EXCHANGE_DIR],
    ['old-folder marker', 'C:\\Users\\a\\MORVEX_Exchange', DEFAULT_EXCHANGE_DIR],
    ['marker inside a longer path', '/home/a/MORVEX_Exchange/x', DEFAULT_EXCHANGE_DIR],
    ['a real folder', '/home/a/exchange', '/home/a/exchange'],
  ])('stored exchange folder: %s', (_name, value, expected) => {
    localStorage.setItem(EXCHANGE_DIR_KEY, value);
    expect(createAppStore().getState().bazisExchangeDir).toBe(expected);
    expect(localStorage.getItem(EXCHANGE_DIR_KEY)).toBe(expected);
  });

  it.each([
    ['not JSON', '{oops', []],
    ['not a list', '{"id":"a"}', []],
    ['JSON null', 'null', []],
  ])('a stored chat list that is %s gives no chats', (_name, text, expected) => {
    localStorage.setItem(CHATS_KEY, text);
    expect(createAppStore().getState().chats).toEqual(expected);
  });

  it('reads older and damaged chats as far as they go, and the next save keeps them', () => {
    localStorage.setItem(
      CHATS_KEY,
      JSON.stringify([
        null,
        42,
        'text',
        {
          id: 'iso-dates',
          title: 'Шкаф-купе',
          createdAt: '2024-05-01T10:00:00.000Z',
          updatedAt: '2024-05-02T10:00:00.000Z',
          messages: [GREETING_MESSAGE, { role: 'user' }, { role: 'ai', text: 'Готово', js: 5, dsl: 'wardrobe' }, 'junk'],
          currentDsl: { type: 'wardrobe' },
        },
        {
          id: 7,
          createdAt: '1714557600000',
          messages: [{ role: 'user', text: 'Кухня 3000', imageBase64: 'data:image/jpeg;base64,AQID' }, { text: 12 }],
          currentDsl: 'kitchen',
        },
        { ...chat('no-id', 3), id: '' },
        { ...chat('twice', 2), messages: 'hello' },
        { ...chat('twice', 1), updatedAt: 'yesterday' },
      ]),
    );
    const store = createAppStore();
    const s = store.getState();
    expect(s.chats).toHaveLength(5);
    const [iso, seven, noId, twice, again] = s.chats;
    expect(iso).toMatchObject({ id: 'iso-dates', title: 'Шкаф-купе', createdAt: Date.UTC(2024, 4, 1, 10), updatedAt: Date.UTC(2024, 4, 2, 10) });
    expect(iso.messages).toEqual([GREETING_MESSAGE, { role: 'user', text: '' }, { role: 'ai', text: 'Готово' }]);
    expect(seven).toMatchObject({ id: '7', title: 'Кухня 3000', createdAt: 1714557600000, updatedAt: 1714557600000, currentDsl: null });
    expect(seven.messages).toEqual([{ role: 'user', text: 'Кухня 3000', imageBase64: 'AQID' }, { role: 'ai', text: '12' }]);
    expect(noId.id).not.toBe('');
    expect(twice.messages).toEqual([]);
    expect(again.id).not.toBe('twice');
    expect(again.updatedAt).toBe(1);

    store.getState().createChat();
    const kept = stored()!;
    expect(kept).toHaveLength(6);
    expect(kept.find((c) => c.id === 'iso-dates')!.messages).toHaveLength(3);
    expect(kept.find((c) => c.id === '7')!.messages[0].text).toBe('Кухня 3000');
    expect(createAppStore().getState().chats).toHaveLength(6);
  });

  it.each([
    ['names a stored chat', 'b', 'b'],
    ['names no stored chat', 'zzz', 'a'],
    ['is empty', '', 'a'],
  ])('a stored active id that %s', (_name, storedId, expected) => {
    localStorage.setItem(CHATS_KEY, JSON.stringify([chat('a', 2), chat('b', 1)]));
    localStorage.setItem(ACTIVE_CHAT_KEY, storedId);
    expect(createAppStore().getState().activeChatId).toBe(expected);
    expect(localStorage.getItem(ACTIVE_CHAT_KEY)).toBe(storedId);
  });
});

describe('saveChats', () => {
  it('stores the newest 50 of 51 chats and leaves the list in memory whole', () => {
    const chats = Array.from({ length: 51 }, (_, i) => chat(`c${i}`, (i * 7919) % 51));
    const copy = chats.slice();
    saveChats(chats);
    const ids = stored()!.map((c) => c.id);
    expect(ids).toHaveLength(50);
    const oldest = chats.find((c) => c.updatedAt === 0)!;
    expect(ids).not.toContain(oldest.id);
    expect(stored()!.map((c) => c.updatedAt)).toEqual([...Array(50).keys()].map((i) => 50 - i));
    expect(chats).toEqual(copy);
  });

  type QuotaCase = {
    name: string;
    count: number;
    failingWrites: number; // how many setItem calls fail before one succeeds
    expectStored: string[] | 'unchanged';
    expectLog: boolean;
  };
  const cases: QuotaCase[] = [
    { name: 'ten chats, first write full', count: 10, failingWrites: 1, expectStored: ['c9', 'c8', 'c7', 'c6', 'c5', 'c4', 'c3', 'c2'], expectLog: false },
    { name: 'one chat that does not fit', count: 1, failingWrites: 1, expectStored: 'unchanged', expectLog: true },
    { name: 'both writes full', count: 10, failingWrites: 2, expectStored: 'unchanged', expectLog: true },
  ];
  it.each(cases)('quota: $name', ({ count, failingWrites, expectStored, expectLog }) => {
    const before = JSON.stringify([chat('old', 1)]);
    localStorage.setItem(CHATS_KEY, before);
    const realSet = Storage.prototype.setItem;
    let calls = 0;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, k: string, v: string) {
      calls += 1;
      if (calls <= failingWrites) throw new DOMException('full', 'QuotaExceededError');
      realSet.call(this, k, v);
    });
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    saveChats(Array.from({ length: count }, (_, i) => chat(`c${i}`, i)));
    if (expectStored === 'unchanged') expect(localStorage.getItem(CHATS_KEY)).toBe(before);
    else expect(stored()!.map((c) => c.id)).toEqual(expectStored);
    expect(log.mock.calls.some((c) => c[0] === 'chat persistence failed')).toBe(expectLog);
  });
});

describe('actions', () => {
  function storeWith(chats: Chat[], active: string | null) {
    localStorage.setItem(CHATS_KEY, JSON.stringify(chats));
    if (active) localStorage.setItem(ACTIVE_CHAT_KEY, active);
    return createAppStore();
  }

  it('createChat puts a new chat with the greeting in front and activates it', () => {
    const store = storeWith([chat('a', 1)], 'a');
    const id = store.getState().createChat();
    const s = store.getState();
    expect(s.chats.map((c) => c.id)).toEqual([id, 'a']);
    expect(s.chats[0]).toMatchObject({ title: 'Новая модель', messages: [GREETING_MESSAGE], currentDsl: null });
    expect(s.activeChatId).toBe(id);
    expect(localStorage.getItem(ACTIVE_CHAT_KEY)).toBe(id);
    expect(stored()!.map((c) => c.id)).toEqual([id, 'a']);
  });

  it('deleting the active chat activates the first chat in memory order, not the newest', () => {
    const store = storeWith([chat('old', 1), chat('new', 9)], 'old');
    const fresh = store.getState().createChat(); // in front, but its time is now
    store.getState().setActiveChat('new');
    store.getState().deleteChat('new');
    expect(store.getState().activeChatId).toBe(fresh);
    store.getState().setActiveChat('old');
    store.getState().deleteChat('old');
    expect(store.getState().activeChatId).toBe(fresh);
    expect(localStorage.getItem(ACTIVE_CHAT_KEY)).toBe(fresh);
  });

  it('deleting another chat keeps the active one', () => {
    const store = storeWith([chat('a', 2), chat('b', 1)], 'a');
    store.getState().deleteChat('b');
    expect(store.getState().activeChatId).toBe('a');
    expect(stored()!.map((c) => c.id)).toEqual(['a']);
  });

  it('deleting the last chat clears the active id and stores an empty list', () => {
    const store = storeWith([chat('a', 1)], 'a');
    store.getState().deleteChat('a');
    expect(store.getState().chats).toEqual([]);
    expect(store.getState().activeChatId).toBeNull();
    expect(localStorage.getItem(ACTIVE_CHAT_KEY)).toBeNull();
    expect(localStorage.getItem(CHATS_KEY)).toBe('[]');
  });

  it('setActiveChat with an unknown id and updateActiveChat without an active chat change nothing', () => {
    const store = storeWith([chat('a', 1)], 'a');
    const write = vi.spyOn(Storage.prototype, 'setItem');
    const before = store.getState();
    store.getState().setActiveChat('nope');
    expect(store.getState()).toBe(before);

    const empty = storeWith([], null);
    write.mockClear();
    const emptyBefore = empty.getState();
    empty.getState().updateActiveChat({ messages: [] });
    expect(empty.getState()).toBe(emptyBefore);
    expect(write).not.toHaveBeenCalled();
  });

  it('updateActiveChat: function form, title, model kept or cleared, other chats untouched', () => {
    const store = storeWith([chat('a', 2), chat('b', 1)], 'a');
    const other = store.getState().chats[1];
    const model: FurnitureModel = { type: 'kitchen' };
    const userMsg: ChatMessage = { role: 'user', text: '(изображение)', imageBase64: 'AAAA' };
    store.getState().updateActiveChat({ messages: (m) => [...m, userMsg] });
    store.getState().updateActiveChat({ messages: (m) => [...m, { role: 'ai', text: 'ok' }], currentDsl: model });
    let a = store.getState().chats[0];
    expect(a.messages).toHaveLength(3);
    expect(a.title).toBe('Кухня');
    expect(store.getState().chats[1]).toBe(other);

    store.getState().updateActiveChat({});
    expect(store.getState().chats[0].currentDsl).toEqual(model);
    store.getState().updateActiveChat({ currentDsl: null });
    a = store.getState().chats[0];
    expect(a.currentDsl).toBeNull();
    expect(a.title).toBe('Новая модель');
    expect(stored()!.find((c) => c.id === 'a')!.messages).toHaveLength(3);
  });

  it('setBazisExchangeDir stores any text, the empty one included', () => {
    const store = storeWith([], null);
    store.getState().setBazisExchangeDir('');
    expect(store.getState().bazisExchangeDir).toBe('');
    expect(localStorage.getItem(EXCHANGE_DIR_KEY)).toBe('');
    expect(createAppStore().getState().bazisExchangeDir).toBe(DEFAULT_EXCHANGE_DIR);
  });
});

describe('chatTitle', () => {
  const user = (text: string): ChatMessage => ({ role: 'user', text });
  const sixty = 'ш'.repeat(60);
  const fifty = 'к'.repeat(50);
  it.each<[string, ChatMessage[], FurnitureModel | null, string]>([
    ['60 characters are cut to 47 and an ellipsis', [user(sixty)], null, `${'ш'.repeat(47)}…`],
    ['exactly 50 characters stay whole', [user(fifty)], null, fifty],
    ['text is trimmed', [user('  Шкаф-купе  ')], null, 'Шкаф-купе'],
    ['only the first user message counts', [user('первый'), user('второй')], null, 'первый'],
    ['image-only request takes the model type', [user('(изображение)')], { type: 'wardrobe' }, 'Шкаф'],
    ['blank text takes the model type', [user('   ')], { type: 'tv_unit' }, 'ТВ-консоль'],
    ['unknown model type', [user('(изображение)')], { type: 'sofa' }, 'Новая модель'],
    ['a type named like an object member', [], { type: 'constructor' }, 'Новая модель'],
    ['no user message and no model', [GREETING_MESSAGE], null, 'Новая модель'],
    ['empty model type', [], { type: '' }, 'Новая модель'],
  ])('%s', (_name, messages, currentDsl, expected) => {
    expect(chatTitle({ messages, currentDsl })).toBe(expected);
  });
});
