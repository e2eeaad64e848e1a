import { create } from 'zustand';
import { defaultExchangeDir } from '../bridge';
import type { Chat, ChatMessage, FurnitureModel, User } from '../types';

export const CHATS_KEY = 'zelk_chats_v1';
export const ACTIVE_CHAT_KEY = 'zelk_active_chat_v1';
export const EXCHANGE_DIR_KEY = 'zelk_exchange_dir';

export const MAX_STORED_CHATS = 50;
/** A stored exchange folder containing this counts as unset (a folder of older versions). */
export const OLD_EXCHANGE_DIR_MARKER = 'MORVEX_Exchange';
export const DEFAULT_EXCHANGE_DIR = defaultExchangeDir();

export const NEW_CHAT_TITLE = 'Новая модель';
export const IMAGE_ONLY_TEXT = '(изображение)';
export const GREETING_MESSAGE: ChatMessage = {
  role: 'ai',
  text: 'Здравствуйте! Отправьте фото/PDF технического задания или опишите изделие текстом.',
};

export const CHAT_TITLE_TYPE_LABELS: Readonly<Record<string, string>> = {
  wardrobe: 'Шкаф',
  wall_panel: 'Стеновая панель',
  kitchen: 'Кухня',
  vanity: 'Тумба',
  tv_unit: 'ТВ-консоль',
  shelf: 'Стеллаж',
  kitchen_island: 'Кухонный остров',
};

export interface ChatChange {
  messages?: ChatMessage[] | ((current: ChatMessage[]) => ChatMessage[]);
  currentDsl?: FurnitureModel | null;
}

export interface AppState {
  user: User | null;
  bazisExchangeDir: string;
  isBazisRunning: boolean;
  chats: Chat[];
  activeChatId: string | null;

  setUser(user: User | null): void;
  setBazisExchangeDir(dir: string): void;
  setBazisRunning(running: boolean): void;
  getActiveChat(): Chat | null;
  createChat(): string;
  setActiveChat(id: string): void;
  deleteChat(id: string): void;
  updateActiveChat(change: ChatChange): void;
  /** As updateActiveChat, for the chat with this id whether active or not; nothing when it is gone. */
  updateChat(id: string, change: ChatChange): void;
}

// ---- storage, every access guarded: storage may be missing or full -------------------

function storage(): Storage | null {
  try {
    return window.localStorage ?? null;
  } catch {
    return null;
  }
}

function readKey(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // the state in memory still changes; only the next start would miss it
  }
}

function removeKey(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // as for writeKey
  }
}

// ---- chats --------------------------------------------------------------------

export function newChatId(): string {
  return Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
}

export function newChat(): Chat {
  const now = Date.now();
  return {
    id: newChatId(),
    title: NEW_CHAT_TITLE,
    createdAt: now,
    updatedAt: now,
    messages: [GREETING_MESSAGE],
    currentDsl: null,
  };
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function isMessage(v: unknown): v is ChatMessage {
  return isObject(v) && typeof v.role === 'string' && typeof v.text === 'string';
}

/**
 * A stored chat is taken only when it has the shape every screen relies on; a
 * damaged entry is dropped rather than breaking the page at each start.
 */
function storedChat(v: unknown): Chat | null {
  if (!isObject(v)) return null;
  const { id, title, createdAt, updatedAt, messages, currentDsl } = v;
  if (typeof id !== 'string' || id === '') return null;
  if (typeof title !== 'string') return null;
  if (typeof createdAt !== 'number' || !Number.isFinite(createdAt)) return null;
  if (typeof updatedAt !== 'number' || !Number.isFinite(updatedAt)) return null;
  if (!Array.isArray(messages) || !messages.every(isMessage)) return null;
  if (currentDsl !== undefined && currentDsl !== null && !isObject(currentDsl)) return null;
  return { ...(v as unknown as Chat), currentDsl: (currentDsl as FurnitureModel | undefined) ?? null };
}

export function loadChats(): Chat[] {
  const text = readKey(CHATS_KEY);
  if (!text) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const chats: Chat[] = [];
  for (const entry of parsed) {
    const chat = storedChat(entry);
    if (chat) chats.push(chat);
  }
  return chats;
}

/** Writes the newest chats; never fails, and never sorts or cuts the list in memory. */
export function saveChats(chats: Chat[]): void {
  const newest = [...chats].sort((a, b) => b.updatedAt - a.updatedAt).slice(0, MAX_STORED_CHATS);
  try {
    const s = storage();
    if (!s) throw new Error('local storage is unavailable');
    s.setItem(CHATS_KEY, JSON.stringify(newest));
    return;
  } catch (firstError) {
    const fewer = newest.slice(0, Math.floor(newest.length * 0.8));
    if (fewer.length === 0 && newest.length > 0) {
      // Writing nothing in place of chats that did not fit would wipe what is stored.
      console.error('chat persistence failed', firstError);
      return;
    }
    try {
      storage()?.setItem(CHATS_KEY, JSON.stringify(fewer));
    } catch (secondError) {
      console.error('chat persistence failed', secondError);
    }
  }
}

export function chatTitle(chat: Pick<Chat, 'messages' | 'currentDsl'>): string {
  const firstUser = chat.messages.find((m) => m.role === 'user');
  if (firstUser && typeof firstUser.text === 'string' && firstUser.text !== '') {
    const text = firstUser.text.trim();
    if (text !== '' && text !== IMAGE_ONLY_TEXT) {
      return text.length > 50 ? `${text.slice(0, 47)}…` : text;
    }
  }
  const type = chat.currentDsl?.type;
  if (typeof type === 'string' && type !== '') {
    return Object.hasOwn(CHAT_TITLE_TYPE_LABELS, type) ? CHAT_TITLE_TYPE_LABELS[type] : NEW_CHAT_TITLE;
  }
  return NEW_CHAT_TITLE;
}

// ---- start values ---------------------------------------------------------------------

export function initialExchangeDir(): string {
  const fallback = defaultExchangeDir();
  try {
    const s = storage();
    if (!s) return fallback;
    const stored = s.getItem(EXCHANGE_DIR_KEY);
    if (stored && !stored.includes(OLD_EXCHANGE_DIR_MARKER)) return stored;
    s.setItem(EXCHANGE_DIR_KEY, fallback);
    return fallback;
  } catch {
    return fallback;
  }
}

export function initialActiveChatId(chats: Chat[]): string | null {
  const stored = readKey(ACTIVE_CHAT_KEY);
  if (stored && chats.some((c) => c.id === stored)) return stored;
  return chats[0]?.id ?? null;
}

// ---- the store ------------------------------------------------------------------------

export function createAppStore() {
  const chats = loadChats();
  return create<AppState>()((set, get) => ({
    user: null,
    bazisExchangeDir: initialExchangeDir(),
    isBazisRunning: false,
    chats,
    activeChatId: initialActiveChatId(chats),

    setUser: (user) => set({ user }),

    setBazisExchangeDir: (dir) => {
      writeKey(EXCHANGE_DIR_KEY, dir);
      set({ bazisExchangeDir: dir });
    },

    setBazisRunning: (running) => set({ isBazisRunning: running }),

    getActiveChat: () => {
      const { chats, activeChatId } = get();
      return chats.find((c) => c.id === activeChatId) ?? null;
    },

    createChat: () => {
      const chat = newChat();
      const next = [chat, ...get().chats];
      saveChats(next);
      writeKey(ACTIVE_CHAT_KEY, chat.id);
      set({ chats: next, activeChatId: chat.id });
      return chat.id;
    },

    setActiveChat: (id) => {
      if (!get().chats.some((c) => c.id === id)) return;
      writeKey(ACTIVE_CHAT_KEY, id);
      set({ activeChatId: id });
    },

    deleteChat: (id) => {
      const { chats, activeChatId } = get();
      const next = chats.filter((c) => c.id !== id);
      saveChats(next);
      const nextActive = activeChatId === id ? (next[0]?.id ?? null) : activeChatId;
      if (nextActive !== null) writeKey(ACTIVE_CHAT_KEY, nextActive);
      else removeKey(ACTIVE_CHAT_KEY);
      set({ chats: next, activeChatId: nextActive });
    },

    updateActiveChat: (change) => {
      const { activeChatId } = get();
      if (activeChatId !== null) get().updateChat(activeChatId, change);
    },

    updateChat: (id, change) => {
      const { chats } = get();
      const index = chats.findIndex((c) => c.id === id);
      if (index < 0) return;
      const chat = chats[index];
      const messages =
        typeof change.messages === 'function'
          ? change.messages(chat.messages)
          : (change.messages ?? chat.messages);
      const currentDsl = change.currentDsl !== undefined ? change.currentDsl : chat.currentDsl;
      const updated: Chat = { ...chat, messages, currentDsl, updatedAt: Date.now() };
      updated.title = chatTitle(updated);
      const next = chats.slice();
      next[index] = updated;
      saveChats(next);
      set({ chats: next });
    },
  }));
}

export const useAppStore = createAppStore();
