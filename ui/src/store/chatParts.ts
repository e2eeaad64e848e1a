// The side store for the large parts of stored chats (images, scripts, models): an IndexedDB
// database beside the chat list. The page's local storage holds about five megabytes in all, which
// one photo fills; the web view keeps this database on disk too, with room for hundreds.

export const PARTS_DB = 'zelk_chat_parts_v1';
const PARTS_TABLE = 'parts';

export interface ChatParts {
  /** False once the side store could not be opened: nothing more goes there. */
  readonly usable: boolean;
  /** Whether this key is known to be written in this run (so needs no second write). */
  has(key: string): boolean;
  /** Writes a part in the background; a failure is reported to onFailure with its key. */
  put(key: string, value: unknown): void;
  /** The stored values of these keys (an absent key is missing); null when the store cannot be read. */
  read(keys: readonly string[]): Promise<Map<string, unknown> | null>;
  /**
   * Removes, in the background, every part that `keep` (asked when the removal runs) does not name.
   * Parts of deleted chats and of chats beyond the stored ones go this way.
   */
  prune(keep: () => ReadonlySet<string>): void;
  /** Called for each part that could not be written, and with null when the store cannot be opened. */
  onFailure(listener: (key: string | null) => void): void;
  /** Resolves when every write and removal asked for so far has ended. */
  settled(): Promise<void>;
}

function done(request: IDBRequest): Promise<void> {
  return new Promise((ok, fail) => {
    request.onsuccess = () => ok();
    request.onerror = () => fail(request.error);
  });
}

function committed(tx: IDBTransaction): Promise<void> {
  return new Promise((ok, fail) => {
    tx.oncomplete = () => ok();
    tx.onerror = () => fail(tx.error ?? new Error('side store write failed'));
    tx.onabort = () => fail(tx.error ?? new Error('side store write aborted'));
  });
}

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((ok, fail) => {
    const request = factory.open(PARTS_DB, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(PARTS_TABLE)) request.result.createObjectStore(PARTS_TABLE);
    };
    request.onsuccess = () => ok(request.result);
    request.onerror = () => fail(request.error);
    request.onblocked = () => fail(new Error('side store is blocked'));
  });
}

/** The side store of this page; unusable from the start where the web view has no IndexedDB. */
export function openChatParts(factory: IDBFactory | undefined = globalThis.indexedDB): ChatParts {
  let usable = factory !== undefined;
  const written = new Set<string>();
  const listeners: ((key: string | null) => void)[] = [];
  let work: Promise<unknown> = Promise.resolve();
  let pruneQueued = false;

  const db: Promise<IDBDatabase | null> = usable
    ? openDatabase(factory!).catch((err) => {
        console.error('chat parts unavailable', err);
        usable = false;
        for (const listener of listeners) listener(null);
        return null;
      })
    : Promise.resolve(null);

  function queue(task: (db: IDBDatabase) => Promise<void>) {
    work = work.then(async () => {
      const opened = await db;
      if (opened) await task(opened);
    });
    // Each task handles its own failure; the queue itself never rejects.
    work = work.catch(() => undefined);
  }

  return {
    get usable() {
      return usable;
    },
    has: (key) => written.has(key),
    put(key, value) {
      if (!usable) return;
      written.add(key);
      queue(async (opened) => {
        try {
          const tx = opened.transaction(PARTS_TABLE, 'readwrite');
          tx.objectStore(PARTS_TABLE).put(value, key);
          await committed(tx);
        } catch (err) {
          console.error('chat part not kept', err);
          written.delete(key);
          for (const listener of listeners) listener(key);
        }
      });
    },
    async read(keys) {
      const opened = await db;
      if (!opened) return null;
      try {
        const tx = opened.transaction(PARTS_TABLE, 'readonly');
        const table = tx.objectStore(PARTS_TABLE);
        const found = new Map<string, unknown>();
        await Promise.all(
          keys.map(async (key) => {
            const request = table.get(key);
            await done(request);
            if (request.result !== undefined) {
              found.set(key, request.result);
              written.add(key);
            }
          }),
        );
        return found;
      } catch (err) {
        console.error('chat parts unreadable', err);
        return null;
      }
    },
    prune(keep) {
      if (pruneQueued) return;
      pruneQueued = true;
      queue(async (opened) => {
        pruneQueued = false;
        try {
          const tx = opened.transaction(PARTS_TABLE, 'readwrite');
          const table = tx.objectStore(PARTS_TABLE);
          const all = table.getAllKeys();
          all.onsuccess = () => {
            // Asked only now, in the same turn as the removals: a save made meanwhile is counted.
            const kept = keep();
            for (const key of all.result) {
              if (typeof key === 'string' && kept.has(key)) continue;
              table.delete(key);
              if (typeof key === 'string') written.delete(key);
            }
          };
          await committed(tx);
        } catch (err) {
          // Unreferenced parts only take room; the next prune tries again.
          console.error('chat parts not pruned', err);
        }
      });
    },
    onFailure(listener) {
      listeners.push(listener);
    },
    async settled() {
      let seen: Promise<unknown>;
      do {
        seen = work;
        await seen;
      } while (seen !== work);
    },
  };
}

/** A side store that keeps nothing: every part stays in the chat list. */
export const noChatParts: ChatParts = {
  usable: false,
  has: () => false,
  put: () => undefined,
  read: async () => null,
  prune: () => undefined,
  onFailure: () => undefined,
  settled: async () => undefined,
};
