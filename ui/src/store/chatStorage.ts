// Keeping the chats across restarts. The chat list stays one JSON text under one key of the page's
// local storage, as every screen knows it; its large parts (images, scripts, models) live in the side
// store, named from the list. Reading takes what it can of every stored chat. Writing sheds the least
// it must when room runs out: parts move to the side store first, then images go, never the text.
import type { Chat, ChatMessage, ChatPart, FurnitureModel } from '../types';
import { noChatParts, type ChatParts } from './chatParts';
import { chatTitle, IMAGE_ONLY_TEXT, newChatId } from './chats';
import { readKey, storage } from './pageStorage';

export const CHATS_KEY = 'zelk_chats_v1';
export const MAX_STORED_CHATS = 50;
/** A part of at least this many characters goes to the side store rather than into the chat list. */
export const APART_FROM = 16 * 1024;

export const keepTexts = {
  imagesDropped:
    'Не хватает места для хранения чатов: из сохранённых чатов убраны изображения. Тексты и результаты сохранены.',
  scriptsDropped:
    'Не хватает места для хранения чатов: из сохранённых чатов убраны изображения и скрипты (скрипты остаются в папке обмена). Тексты сохранены.',
  chatsDropped: 'Не хватает места для хранения чатов: самые старые чаты не сохранятся после перезапуска программы.',
  partsLost: 'Часть изображений и скриптов чатов не удалось восстановить после перезапуска. Тексты чатов сохранены.',
};

const PART_FIELDS: readonly ChatPart[] = ['imageBase64', 'js', 'dsl'];

type PartKeys = Partial<Record<ChatPart, string>>;
type StoredMessage = ChatMessage & { parts?: PartKeys };
type StoredChat = Omit<Chat, 'messages'> & { messages: StoredMessage[]; parts?: { currentDsl: string } };

/** How one write lays out the parts. */
interface Plan {
  /** Parts of at least this size go to the side store; null when it cannot be used. */
  apartFrom: number | null;
  /** Parts left out of the list, when they would stay in it. */
  drop: ReadonlySet<ChatPart>;
}

interface Form {
  text: string;
  /** The side-store keys this list names. */
  keys: Set<string>;
  /** Parts to write to the side store once the list is written. */
  puts: [string, unknown][];
  /** What this list leaves out that this run's chats hold. */
  dropped: Set<ChatPart>;
}

export interface KeeperOptions {
  parts?: ChatParts;
  /** Tells the user something, once per kind and run. */
  notify?: (text: string) => void;
  /** Reads a script back from the file it was saved to, when its chat could not keep it. */
  readScript?: (path: string) => Promise<string>;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

const textSize = new WeakMap<object, number>();
function sizeOf(value: unknown): number {
  if (typeof value === 'string') return value.length;
  if (!isObject(value)) return 0;
  let size = textSize.get(value);
  if (size === undefined) {
    size = JSON.stringify(value)?.length ?? 0;
    textSize.set(value, size);
  }
  return size;
}

/** A time as stored: a number, or a text older versions wrote (digits or a date). */
function readTime(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v !== 'string' || v.trim() === '') return null;
  const n = Number(v);
  if (Number.isFinite(n)) return n;
  const parsed = Date.parse(v);
  return Number.isFinite(parsed) ? parsed : null;
}

/** What the history and the title read of a model, kept with the list when the model is apart. */
function modelSummary(model: FurnitureModel): FurnitureModel {
  const summary: FurnitureModel = {};
  if (typeof model.type === 'string' && model.type.length <= 200) summary.type = model.type;
  if (isObject(model.dimensions) && sizeOf(model.dimensions) <= 1000) summary.dimensions = model.dimensions;
  if (typeof model.api === 'string' && model.api.length <= 200) summary.api = model.api;
  return summary;
}

const newPartKey = () => newChatId() + Math.random().toString(36).slice(2, 8);

export class ChatKeeper {
  private readonly parts: ChatParts;
  private readonly notify: (text: string) => void;
  private readonly readScript: (path: string) => Promise<string>;
  // Side-store keys: a message's image and script by the message, a model by the model itself, so a
  // chat's current model and the result that brought it are one part.
  private readonly keys = new WeakMap<object, Partial<Record<ChatPart | 'model', string>>>();
  // Current models that stand in for one not yet read back: only what the history shows of it.
  private readonly standIns = new WeakSet<object>();
  // Keys named by the stored list but not yet read back.
  private waiting = new Set<string>();
  // Keys named by the list last written: what the side store must keep.
  private storedKeys = new Set<string>();
  // Keys the side store could not take: those parts stay with the list, or are left out.
  private readonly refused = new Set<string>();
  private readonly told = new Set<string>();

  constructor({ parts = noChatParts, notify = () => undefined, readScript }: KeeperOptions = {}) {
    this.parts = parts;
    this.notify = notify;
    this.readScript = readScript ?? (() => Promise.reject(new Error('no files')));
  }

  /** Called when the side store could not take a part: the chats are then written without it. */
  onPartsFailure(listener: () => void): void {
    this.parts.onFailure((key) => {
      if (key !== null) this.refused.add(key);
      listener();
    });
  }

  private tell(text: string) {
    if (this.told.has(text)) return;
    this.told.add(text);
    this.notify(text);
  }

  private key(holder: object, field: ChatPart | 'model'): string | undefined {
    return this.keys.get(holder)?.[field];
  }

  private setKey(holder: object, field: ChatPart | 'model', key: string) {
    this.keys.set(holder, { ...this.keys.get(holder), [field]: key });
  }

  // ---- reading ----------------------------------------------------------------------------

  /** The stored chats, each taken as far as it can be read; a list that is no list gives none. */
  load(): Chat[] {
    const text = readKey(CHATS_KEY);
    if (!text) return [];
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      return [];
    }
    if (!Array.isArray(parsed)) return [];
    const ids = new Set<string>();
    const chats: Chat[] = [];
    for (const entry of parsed) {
      const chat = this.readChat(entry, ids);
      if (chat) chats.push(chat);
    }
    this.storedKeys = new Set(this.waiting);
    return chats;
  }

  private readChat(v: unknown, ids: Set<string>): Chat | null {
    if (!isObject(v)) return null;
    const chat = { ...v } as unknown as Chat & { parts?: unknown };
    const stored = typeof v.id === 'number' && Number.isFinite(v.id) ? String(v.id) : v.id;
    const id = typeof stored === 'string' && stored !== '' && !ids.has(stored) ? stored : newChatId();
    ids.add(id);
    chat.id = id;

    const created = readTime(v.createdAt);
    const updated = readTime(v.updatedAt);
    chat.createdAt = created ?? updated ?? 0;
    chat.updatedAt = updated ?? created ?? 0;

    chat.messages = Array.isArray(v.messages)
      ? v.messages.map((m) => this.readMessage(m)).filter((m): m is ChatMessage => m !== null)
      : [];
    chat.currentDsl = isObject(v.currentDsl) ? (v.currentDsl as FurnitureModel) : null;
    const apart = isObject(v.parts) && typeof v.parts.currentDsl === 'string' ? v.parts.currentDsl : null;
    delete chat.parts;
    if (apart !== null) {
      const standIn = chat.currentDsl ?? {};
      chat.currentDsl = standIn;
      this.standIns.add(standIn);
      this.setKey(standIn, 'model', apart);
      this.waiting.add(apart);
    }
    if (typeof v.title !== 'string') chat.title = chatTitle(chat);
    return chat;
  }

  private readMessage(v: unknown): ChatMessage | null {
    if (!isObject(v)) return null;
    const m = { ...v } as unknown as StoredMessage;
    for (const field of ['js', 'provider', 'savedPath'] as const) if (typeof m[field] !== 'string') delete m[field];
    if (!isObject(m.dsl)) delete m.dsl;
    if (typeof m.imageBase64 === 'string') {
      // Older versions kept the whole data URL.
      if (m.imageBase64.startsWith('data:')) m.imageBase64 = m.imageBase64.slice(m.imageBase64.indexOf(',') + 1);
    } else delete m.imageBase64;
    if (typeof m.generationId !== 'string' && !(typeof m.generationId === 'number' && Number.isFinite(m.generationId)))
      delete m.generationId;
    if (typeof m.role !== 'string') m.role = m.imageBase64 !== undefined ? 'user' : 'ai';
    if (typeof m.text !== 'string') {
      if (typeof m.text === 'number' || typeof m.text === 'boolean') m.text = String(m.text);
      else m.text = m.role === 'user' && (m.imageBase64 !== undefined || isObject(v.parts)) ? IMAGE_ONLY_TEXT : '';
    }
    const dropped = Array.isArray(m.dropped)
      ? PART_FIELDS.filter((f) => (m.dropped as unknown[]).includes(f) && m[f] === undefined)
      : [];
    if (dropped.length > 0) m.dropped = dropped;
    else delete m.dropped;

    const apart = isObject(m.parts) ? m.parts : {};
    delete m.parts;
    for (const field of PART_FIELDS) {
      const key = (apart as Record<string, unknown>)[field];
      if (typeof key !== 'string' || key === '' || m[field] !== undefined) continue;
      this.setKey(m, field, key);
      this.waiting.add(key);
    }
    return m;
  }

  /**
   * Reads the parts kept apart back into the chats of the moment (`current`, given to `apply` as a new
   * list), and scripts that could not be kept back from their files. A part that is gone leaves its
   * message marked, and the user is told once; a side store that cannot be read now changes nothing.
   */
  async restore(current: () => Chat[], apply: (chats: Chat[]) => void): Promise<void> {
    const wanted = [...this.waiting];
    const found = wanted.length > 0 ? await this.parts.read(wanted) : new Map<string, unknown>();
    if (found === null) return;
    this.waiting = new Set();

    const scripts = new Map<string, string>();
    for (const chat of current())
      for (const m of chat.messages) {
        if (m.js !== undefined || typeof m.savedPath !== 'string') continue;
        const key = this.key(m, 'js');
        const gone = key !== undefined ? typeof found.get(key) !== 'string' : m.dropped?.includes('js');
        if (gone && !scripts.has(m.savedPath)) {
          const path = m.savedPath;
          try {
            scripts.set(path, await this.readScript(path));
          } catch {
            // the file is gone too: the message stays without its script
          }
        }
      }

    let lost = false;
    let changed = false;
    const next = current().map((chat) => {
      let chatChanged = false;
      const messages = chat.messages.map((m) => {
        const restored = this.restoreMessage(m, found, scripts);
        if (restored === m) return m;
        chatChanged = true;
        if (restored.dropped?.some((f) => !m.dropped?.includes(f))) lost = true;
        return restored;
      });
      let currentDsl = chat.currentDsl;
      if (currentDsl && this.standIns.has(currentDsl)) {
        const key = this.key(currentDsl, 'model')!;
        const model = found.get(key);
        this.standIns.delete(currentDsl);
        if (isObject(model)) {
          currentDsl = model as FurnitureModel;
          this.setKey(currentDsl, 'model', key);
          chatChanged = true;
        }
        // else the stand-in, with the type and size the history shows, becomes the model
      }
      if (!chatChanged) return chat;
      changed = true;
      return { ...chat, messages, currentDsl };
    });
    if (changed) apply(next);
    if (lost) this.tell(keepTexts.partsLost);
  }

  private restoreMessage(m: ChatMessage, found: Map<string, unknown>, scripts: Map<string, string>): ChatMessage {
    let copy: ChatMessage | null = null;
    const dropped = new Set(m.dropped ?? []);
    for (const field of PART_FIELDS) {
      if (m[field] !== undefined) continue;
      const key = this.key(m, field);
      const value = key !== undefined ? found.get(key) : undefined;
      const script = field === 'js' && m.savedPath !== undefined ? scripts.get(m.savedPath) : undefined;
      if (key !== undefined && (field === 'dsl' ? isObject(value) : typeof value === 'string')) {
        copy ??= { ...m };
        (copy as unknown as Record<string, unknown>)[field] = value;
        this.setKey(field === 'dsl' ? (value as object) : copy, field === 'dsl' ? 'model' : field, key);
        dropped.delete(field);
      } else if (script !== undefined) {
        copy ??= { ...m };
        copy.js = script;
        dropped.delete('js');
      } else if (key !== undefined) {
        copy ??= { ...m };
        dropped.add(field);
      }
    }
    if (copy === null) return m;
    if (dropped.size > 0) copy.dropped = PART_FIELDS.filter((f) => dropped.has(f));
    else delete copy.dropped;
    return copy;
  }

  // ---- writing ----------------------------------------------------------------------------

  /**
   * Writes the newest chats; never fails, and never sorts or cuts the list in memory. When the list
   * does not fit, each next form sheds more: all parts apart, images left out, scripts left out; only
   * then the oldest fifth of the chats.
   */
  save(chats: Chat[]): void {
    const newest = [...chats].sort((a, b) => b.updatedAt - a.updatedAt).slice(0, MAX_STORED_CHATS);
    const none = new Set<ChatPart>();
    const usable = this.parts.usable;
    const apartFrom = usable ? 1 : null;
    const plans: Plan[] = [
      { apartFrom: usable ? APART_FROM : null, drop: none },
      { apartFrom, drop: none },
      { apartFrom, drop: new Set(['imageBase64']) },
      { apartFrom, drop: new Set(['imageBase64', 'js']) },
    ];
    let failure: unknown = null;
    let tried: string | null = null;
    for (const plan of plans) {
      const form = this.form(newest, plan);
      if (form.text === tried) continue;
      tried = form.text;
      failure = this.write(form.text);
      if (failure === null) return this.written(form);
    }

    const fewer = newest.slice(0, Math.floor(newest.length * 0.8));
    if (fewer.length === 0 && newest.length > 0) {
      // Writing nothing in place of chats that did not fit would wipe what is stored.
      console.error('chat persistence failed', failure);
      return;
    }
    const form = this.form(fewer, plans[plans.length - 1]);
    failure = this.write(form.text);
    if (failure !== null) {
      console.error('chat persistence failed', failure);
      return;
    }
    this.written(form);
    this.tell(keepTexts.chatsDropped);
  }

  private write(text: string): unknown {
    try {
      const s = storage();
      if (!s) throw new Error('local storage is unavailable');
      s.setItem(CHATS_KEY, text);
      return null;
    } catch (err) {
      return err;
    }
  }

  private written(form: Form) {
    this.storedKeys = form.keys;
    for (const [key, value] of form.puts) this.parts.put(key, value);
    if (this.parts.usable) this.parts.prune(() => this.storedKeys);
    if (form.dropped.has('js')) this.tell(keepTexts.scriptsDropped);
    else if (form.dropped.has('imageBase64')) this.tell(keepTexts.imagesDropped);
  }

  private form(chats: Chat[], plan: Plan): Form {
    const form: Form = { text: '', keys: new Set(), puts: [], dropped: new Set() };
    const stored = chats.map((chat) => this.storedChat(chat, plan, form));
    form.text = JSON.stringify(stored);
    return form;
  }

  /** Whether a part may go to the side store: it is large enough and the store has not refused it. */
  private goesApart(holder: object, field: ChatPart | 'model', value: unknown, from: number | null): boolean {
    if (from === null || sizeOf(value) < from) return false;
    const key = this.key(holder, field);
    return key === undefined || !this.refused.has(key);
  }

  /** The side-store key of a part that goes apart, written there unless it already is. */
  private apart(holder: object, field: ChatPart | 'model', value: unknown, form: Form): string {
    let key = this.key(holder, field);
    if (key === undefined) {
      key = newPartKey();
      this.setKey(holder, field, key);
    }
    form.keys.add(key);
    if (!this.parts.has(key) && !form.puts.some(([k]) => k === key)) form.puts.push([key, value]);
    return key;
  }

  private storedChat(chat: Chat, plan: Plan, form: Form): StoredChat {
    const out: StoredChat = { ...chat, messages: chat.messages.map((m) => this.storedMessage(m, plan, form)) };
    const model = chat.currentDsl;
    if (model && this.standIns.has(model)) {
      const key = this.key(model, 'model')!;
      form.keys.add(key);
      out.parts = { currentDsl: key };
    } else if (model && this.goesApart(model, 'model', model, plan.apartFrom === null ? null : Math.max(plan.apartFrom, 1000))) {
      out.parts = { currentDsl: this.apart(model, 'model', model, form) };
      out.currentDsl = modelSummary(model);
    }
    return out;
  }

  private storedMessage(m: ChatMessage, plan: Plan, form: Form): StoredMessage {
    let out: StoredMessage | null = null;
    const parts: PartKeys = {};
    const dropped = new Set(m.dropped ?? []);
    for (const field of PART_FIELDS) {
      const value = m[field];
      if (value === undefined) {
        // Not read back yet (or the side store cannot be read in this run): the list still names it.
        const waiting = this.key(m, field);
        if (waiting !== undefined) {
          parts[field] = waiting;
          form.keys.add(waiting);
        }
        continue;
      }
      const [holder, as] = field === 'dsl' ? [value as object, 'model' as const] : [m, field];
      if (this.goesApart(holder, as, value, plan.apartFrom)) {
        parts[field] = this.apart(holder, as, value, form);
      } else if (plan.drop.has(field)) {
        dropped.add(field);
        form.dropped.add(field);
      } else {
        dropped.delete(field);
        continue;
      }
      out ??= { ...m };
      delete out[field];
    }
    if (out === null && Object.keys(parts).length === 0 && dropped.size === (m.dropped?.length ?? 0)) return m;
    out ??= { ...m };
    if (Object.keys(parts).length > 0) out.parts = parts;
    if (dropped.size > 0) out.dropped = PART_FIELDS.filter((f) => dropped.has(f));
    else delete out.dropped;
    return out;
  }
}
