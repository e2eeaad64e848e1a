import { vi } from 'vitest';
import type { NativeBridge } from '../bridge/types';

export interface FakeBridge extends NativeBridge {
  secrets: Map<string, string>;
  calls: { cmd: string; args: unknown }[];
  /** Replies by command name; a thrown value becomes the rejection. */
  handlers: Record<string, (args: any) => unknown>;
}

/** Installs a stand-in for the native bridge with an in-memory secret store. */
export function installFakeBridge(extra: Partial<NativeBridge> = {}): FakeBridge {
  const secrets = new Map<string, string>();
  const calls: { cmd: string; args: unknown }[] = [];
  const handlers: FakeBridge['handlers'] = {
    'plugin:secret-store|get': ({ key }) => secrets.get(key) ?? null,
    'plugin:secret-store|set': ({ key, value }) => void secrets.set(key, value),
    'plugin:secret-store|remove': ({ key }) => void secrets.delete(key),
  };
  const fake: FakeBridge = {
    secrets,
    calls,
    handlers,
    platform: { os: 'linux', separator: '/' },
    transformCallback: vi.fn(() => 1),
    async invoke(cmd, args) {
      calls.push({ cmd, args });
      const handler = handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args);
    },
    ...extra,
  };
  window.__MORVEX__ = fake;
  return fake;
}

export function removeFakeBridge(): void {
  delete window.__MORVEX__;
}
