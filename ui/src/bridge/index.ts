import { fromBase64 } from './base64';
import type { InvokeArgs, InvokeOptions, NativeBridge } from './types';

export type { AppEvent, NativeBridge } from './types';

const FALLBACK_SERVICE_URL = 'http://127.0.0.1:8787';
const FALLBACK_EXCHANGE_DIR = '/var/tmp/BazisExchange';

function bridge(): NativeBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__MORVEX__;
}

/** True when the page runs inside the program's window. */
export function isInsideApp(): boolean {
  return bridge() !== undefined;
}

/**
 * Calls a native command. Resolves with the reply's JSON value; rejects with the
 * failure text itself (a plain string), as the native side gives it.
 */
export function invoke<T = unknown>(
  cmd: string,
  args: InvokeArgs = {},
  options?: InvokeOptions,
): Promise<T> {
  const b = bridge();
  if (!b) {
    return Promise.reject(
      `Команда ${cmd} недоступна: страница открыта вне программы MORVEX Desktop`,
    );
  }
  return b.invoke(cmd, args, options) as Promise<T>;
}

/** The event API is a separate chunk, loaded only by the screens that listen. */
export function loadEventApi(): Promise<typeof import('./event')> {
  return import('./event');
}

// ---- paths ---------------------------------------------------------------------

export function pathSeparator(): string {
  return bridge()?.platform?.separator || '/';
}

/** Joins path parts with the platform's separator, without doubling it at the joints. */
export function joinPath(...parts: string[]): string {
  const sep = pathSeparator();
  const kept = parts.filter((p) => p !== '');
  return kept
    .map((part, i) => {
      let p = part;
      if (i > 0) while (p.startsWith(sep)) p = p.slice(sep.length);
      if (i < kept.length - 1) {
        while (p.length > sep.length && p.endsWith(sep)) p = p.slice(0, -sep.length);
        if (p === sep) return '';
      }
      return p;
    })
    .join(sep);
}

// ---- settings the program hands to the page ------------------------------------

function trimSlashes(url: string): string {
  return url.replace(/\/+$/, '');
}

/** The remote service's base address, without a trailing slash. */
export function serviceBaseUrl(): string {
  const fromApp = bridge()?.serviceUrl;
  if (typeof fromApp === 'string' && fromApp !== '') return trimSlashes(fromApp);
  const fromBuild = import.meta.env.VITE_SERVICE_URL as string | undefined;
  if (fromBuild) return trimSlashes(fromBuild);
  return FALLBACK_SERVICE_URL;
}

/** The exchange folder used when none is stored. */
export function defaultExchangeDir(): string {
  const fromApp = bridge()?.defaultExchangeDir;
  if (typeof fromApp === 'string' && fromApp !== '') return fromApp;
  const fromBuild = import.meta.env.VITE_DEFAULT_EXCHANGE_DIR as string | undefined;
  return fromBuild || FALLBACK_EXCHANGE_DIR;
}

// ---- dialogs -----------------------------------------------------------------

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = 'info' | 'warning' | 'error';

export const dialog = {
  /** The native open dialog: a path, a list of paths (multiple), or null when cancelled. */
  open(options: OpenDialogOptions): Promise<string | string[] | null> {
    return invoke('plugin:dialog|open', { options });
  },
  /** The native save dialog: the chosen path, or null when cancelled. */
  save(options: SaveDialogOptions): Promise<string | null> {
    return invoke('plugin:dialog|save', { options });
  },
  /** A message box (src/messages.ts shows them); resolves once it is closed. */
  message(message: string, opts: { title?: string; kind?: MessageKind } = {}): Promise<unknown> {
    return invoke('plugin:dialog|message', { message, ...opts });
  },
};

// ---- files, links, secrets -----------------------------------------------------

/** A file's bytes written in standard base64 (with padding). */
export interface Base64Bytes {
  base64: string;
}

export const fs = {
  /** The whole file at path (one the user chose in a dialog or dropped onto the window). */
  async readFile(path: string): Promise<Uint8Array> {
    // In base64 and decoded in slices: a number per byte would hold the page for seconds.
    return fromBase64(await invoke<string>('plugin:fs|read_file', { path, options: { encoding: 'base64' } }));
  },
  /**
   * Writes bytes as the whole file at path (a path the user chose in a dialog). A large file is
   * best given already in base64, encoded away from the page's thread.
   */
  writeFile(path: string, data: Uint8Array | Base64Bytes): Promise<void> {
    const headers = { path: encodeURIComponent(path), options: JSON.stringify({}) };
    if (ArrayBuffer.isView(data)) return invoke<void>('plugin:fs|write_file', data, { headers });
    return invoke<void>('plugin:fs|write_file', {}, { headers, base64Body: data.base64 });
  },
};

export const deepLink = {
  /** The links the program was started with; the sign-in reads the first. */
  current(): Promise<unknown> {
    return invoke<unknown>('plugin:deep-link|get_current', {});
  },
};

export const opener = {
  /** Opens an address in the system's handler (the browser for web addresses). */
  openUrl(url: string): Promise<void> {
    return invoke<void>('plugin:opener|open_url', { url });
  },
};

/** The per-user store that the operating system protects (the session token lives here). */
export const secretStore = {
  async get(key: string): Promise<string | null> {
    const value = await invoke<unknown>('plugin:secret-store|get', { key });
    return typeof value === 'string' ? value : null;
  },
  set(key: string, value: string): Promise<void> {
    return invoke<void>('plugin:secret-store|set', { key, value });
  },
  remove(key: string): Promise<void> {
    return invoke<void>('plugin:secret-store|remove', { key });
  },
};
