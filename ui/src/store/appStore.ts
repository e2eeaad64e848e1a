import { create } from 'zustand';
import { fileCommands } from '../api/native';
import { defaultExchangeDir } from '../bridge';
import { tell } from '../messages';
import type { Chat, ChatMessage, FurnitureModel, User } from '../types';
import { openChatParts } from './chatParts';
import { chatTitle, newChat } from './chats';
import { ChatKeeper, type KeeperOptions } from './chatStorage';
import { readKey, removeKey, storage, writeKey } from './pageStorage';

export {
  CHAT_TITLE_TYPE_LABELS,
  GREETING_MESSAGE,
  IMAGE_ONLY_TEXT,
  NEW_CHAT_TITLE,
  chatTitle,
  newChat,
  newChatId,
} from './chats';
export { CHATS_KEY, MAX_STORED_CHATS } from './chatStorage';

export const ACTIVE_CHAT_KEY = 'zelk_active_chat_v1';
export const EXCHANGE_DIR_KEY = 'zelk_exchange_dir';

/** A stored exchange folder containing this counts as unset (a folder of older versions). */
export const OLD_EXCHANGE_DIR_MARKER = 'MORVEX_Exchange';
export const DEFAULT_EXCHANGE_DIR = defaultExchangeDir();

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

/** Writes the newest chats; never fails, and never sorts or cuts the list in memory. */
export function saveChats(chats: Chat[], keeper: ChatKeeper = new ChatKeeper()): void {
  keeper.save(chats);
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

/**
 * The store, its chats read from storage. Parts of them kept apart are read back in the background;
 * until then a message lacks them.
 */
export function createAppStore(options: KeeperOptions = {}) {
  const keeper = new ChatKeeper(options);
  const chats = keeper.load();
  const store = create<AppState>()((set, get) => ({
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
      keeper.save(next);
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
      keeper.save(next);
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
      keeper.save(next);
      set({ chats: next });
    },
  }));
  // Without the side store the chats are written again at once, keeping what the list can hold.
  keeper.onPartsFailure(() => keeper.save(store.getState().chats));
  void keeper.restore(
    () => store.getState().chats,
    (restored) => {
      keeper.save(restored);
      store.setState({ chats: restored });
    },
  );
  return store;
}

export const useAppStore = createAppStore({
  parts: openChatParts(),
  notify: (text) => void tell(text),
  readScript: (path) => fileCommands.read(path),
});
