export interface InvokeOptions {
  headers?: Record<string, string>;
  /** The request's body as bytes already written in standard base64, sent in place of `args`. */
  base64Body?: string;
}

/** The object the native init script installs before any page script runs. */
export interface NativeBridge {
  invoke(
    cmd: string,
    args?: Record<string, unknown> | Uint8Array | ArrayBuffer,
    options?: InvokeOptions,
  ): Promise<unknown>;
  transformCallback(fn: (msg: unknown) => void, once?: boolean): number;
  /** Drops a callback, and with it all its handler holds. */
  unregisterCallback?(id: number): void;
  platform: { os: string; separator: string };
  /** The remote service's base address, from the program's settings. */
  serviceUrl?: string;
  /** The default Bazis exchange folder for this user, from the program. */
  defaultExchangeDir?: string;
}

declare global {
  interface Window {
    __MORVEX__?: NativeBridge;
  }
}

/** One delivery of an application event. */
export interface AppEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;
