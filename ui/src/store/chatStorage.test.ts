// Chats with parts larger than the page's local storage (about five million characters here, as in
// the web view) kept across a restart: a restart is a second store made from what the first stored.
import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Chat, ChatMessage } from '../types';
import { CHATS_KEY, createAppStore, GREETING_MESSAGE } from './appStore';
import { noChatParts, openChatParts, type ChatParts } from './chatParts';
import { keepTexts, type KeeperOptions } from './chatStorage';

const BIG = 6_000_000;
const big = (letter: string) => letter.repeat(BIG);

let notices: string[];
beforeEach(() => {
  localStorage.clear();
  notices = [];
});
afterEach(() => vi.restoreAllMocks());

function start(options: KeeperOptions = {}) {
  return createAppStore({ notify: (text) => notices.push(text), ...options });
}

/** One chat with a request and its result, then a second chat with a text request, made after it. */
function twoChats(store: ReturnType<typeof start>, request: ChatMessage, result: ChatMessage) {
  const first = store.getState().createChat();
  store.getState().updateActiveChat({ messages: (m) => [...m, request] });
  store.getState().updateActiveChat({ messages: (m) => [...m, result], currentDsl: result.dsl ?? null });
  const second = store.getState().createChat();
  store.getState().updateActiveChat({ messages: (m) => [...m, { role: 'user', text: 'Кухня 3000' }] });
  return { first, second };
}

const byId = (store: ReturnType<typeof start>, id: string): Chat => store.getState().chats.find((c) => c.id === id)!;

// Strings of millions of characters through jsdom's storage take seconds on a busy machine.
describe('parts larger than the local storage', { timeout: 30_000 }, () => {
  const photo: ChatMessage = { role: 'user', text: 'Шкаф по фото', imageBase64: big('A') };
  const answer: ChatMessage = { role: 'ai', text: 'Модель успешно сформирована.', js: 'AddPanel();', generationId: 1 };
  const bigModel = { type: 'wardrobe', dimensions: { W: 2000, H: 2400, D: 600 }, api: 'v5', objects: big('o') };
  it.each<[string, ChatMessage, ChatMessage]>([
    ['a photo', photo, answer],
    ['a script', { role: 'user', text: 'Шкаф' }, { ...answer, js: big('J') }],
    ['a model', { role: 'user', text: 'Шкаф' }, { ...answer, dsl: bigModel }],
  ])('%s: it and a chat made after it survive a restart, whole', async (_name, request, result) => {
    const factory = new IDBFactory();
    let parts: ChatParts = openChatParts(factory);
    const before = start({ parts });
    const { first, second } = twoChats(before, request, result);
    await parts.settled();
    expect(localStorage.getItem(CHATS_KEY)!.length).toBeLessThan(100_000);

    parts = openChatParts(factory);
    const after = start({ parts });
    // The texts are there at once; the large parts follow from the side store.
    expect(after.getState().chats.map((c) => c.id)).toEqual([second, first]);
    expect(byId(after, second).messages.at(-1)!.text).toBe('Кухня 3000');
    expect(byId(after, first).messages.map((m) => m.text)).toEqual([GREETING_MESSAGE.text, request.text, result.text]);
    if (result.dsl) expect(byId(after, first).currentDsl).toMatchObject({ type: 'wardrobe', api: 'v5' });
    await vi.waitFor(() => expect(byId(after, first).messages).toEqual([GREETING_MESSAGE, request, result]));
    expect(byId(after, first).currentDsl).toEqual(result.dsl ?? null);
    expect(notices).toEqual([]);

    // Deleting the chat removes its parts from the side store too.
    after.getState().deleteChat(first);
    await parts.settled();
    expect(start({ parts: openChatParts(factory) }).getState().chats.map((c) => c.id)).toEqual([second]);
    const db = await new Promise<IDBDatabase>((ok) => {
      const r = factory.open('zelk_chat_parts_v1');
      r.onsuccess = () => ok(r.result);
    });
    const count = await new Promise<number>((ok) => {
      const r = db.transaction('parts').objectStore('parts').count();
      r.onsuccess = () => ok(r.result);
    });
    expect(count).toBe(0);
  });

  it('without a side store the image is left out, never the text, and the user is told once', async () => {
    const before = start({ parts: noChatParts });
    const { first, second } = twoChats(before, photo, answer);
    // The image stays on screen in this run.
    expect(byId(before, first).messages[1].imageBase64).toBe(photo.imageBase64);
    expect(notices).toEqual([keepTexts.imagesDropped]);

    const after = start({ parts: noChatParts });
    expect(after.getState().chats.map((c) => c.id)).toEqual([second, first]);
    expect(byId(after, first).messages).toEqual([
      GREETING_MESSAGE,
      { role: 'user', text: 'Шкаф по фото', dropped: ['imageBase64'] },
      answer,
    ]);
    // A later save of the same chat tells nothing new.
    after.getState().setActiveChat(first);
    after.getState().updateActiveChat({ messages: (m) => [...m, { role: 'user', text: 'Ещё' }] });
    expect(notices).toEqual([keepTexts.imagesDropped]);
  });

  it('without a side store a script saved to the exchange folder comes back from its file', async () => {
    const script = big('S');
    const saved: ChatMessage = { ...answer, js: script, savedPath: '/home/u/Bazis/input/zelk_1.js' };
    const before = start({ parts: noChatParts });
    const { first } = twoChats(before, { role: 'user', text: 'Шкаф' }, saved);
    expect(notices).toEqual([keepTexts.scriptsDropped]);

    const read = vi.fn(async (path: string) => (path === saved.savedPath ? script : Promise.reject(new Error('нет файла'))));
    const after = start({ parts: noChatParts, readScript: read });
    await vi.waitFor(() => expect(byId(after, first).messages[2].js).toBe(script));
    expect(read).toHaveBeenCalledTimes(1);
    expect(byId(after, first).messages[2]).toEqual(saved);
  });

  it('a part the side store lost leaves the text, marks the message and tells once', async () => {
    const factory = new IDBFactory();
    const parts = openChatParts(factory);
    const { first } = twoChats(start({ parts }), photo, { ...answer, js: big('J') });
    await parts.settled();

    const after = start({ parts: openChatParts(new IDBFactory()) });
    await vi.waitFor(() => expect(notices).toEqual([keepTexts.partsLost]));
    const messages = byId(after, first).messages;
    expect(messages[1]).toEqual({ role: 'user', text: 'Шкаф по фото', dropped: ['imageBase64'] });
    expect(messages[2]).toEqual({ role: 'ai', text: answer.text, generationId: 1, dropped: ['js'] });
    // The marks are stored: the next start tells nothing more.
    notices = [];
    start({ parts: openChatParts(new IDBFactory()) });
    await new Promise((r) => setTimeout(r, 50));
    expect(notices).toEqual([]);
  });

  it('a side store that cannot be opened: the chats are kept without it', async () => {
    const broken = {
      open() {
        const request = {} as IDBOpenDBRequest;
        setTimeout(() => request.onerror?.(new Event('error')));
        return request;
      },
    } as unknown as IDBFactory;
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const parts = openChatParts(broken);
    const before = start({ parts });
    const { first } = twoChats(before, photo, answer);
    await parts.settled();
    await vi.waitFor(() => expect(notices).toEqual([keepTexts.imagesDropped]));
    const after = start({ parts: noChatParts });
    expect(byId(after, first).messages[1]).toEqual({ role: 'user', text: 'Шкаф по фото', dropped: ['imageBase64'] });
  });

  it('a photo the side store refuses (its disk full) is left out of the list; the store keeps the rest', async () => {
    const realPut = IDBObjectStore.prototype.put;
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, value, key) {
      if (typeof value === 'string' && value.length >= BIG) throw new DOMException('full', 'QuotaExceededError');
      return realPut.call(this, value, key);
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const factory = new IDBFactory();
    const parts = openChatParts(factory);
    const before = start({ parts });
    const script = 'J'.repeat(100_000);
    const { first } = twoChats(before, photo, { ...answer, js: script });
    await parts.settled();
    await vi.waitFor(() => expect(notices).toEqual([keepTexts.imagesDropped]));

    const after = start({ parts: openChatParts(factory) });
    await vi.waitFor(() => expect(byId(after, first).messages[2].js).toBe(script));
    expect(byId(after, first).messages[1]).toEqual({ role: 'user', text: 'Шкаф по фото', dropped: ['imageBase64'] });
  });
});
