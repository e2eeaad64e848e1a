import { invoke } from './index';
import type { AppEvent } from './types';

export type UnlistenFn = () => Promise<void>;

/**
 * Subscribes to an application event. Resolves, once the native side has
 * registered the subscription, with the function that removes it.
 */
export async function listen<T = unknown>(
  event: string,
  handler: (event: AppEvent<T>) => void,
): Promise<UnlistenFn> {
  const b = window.__MORVEX__;
  if (!b) throw 'События недоступны: страница открыта вне программы MORVEX Desktop';
  const handlerId = b.transformCallback((msg) => handler(msg as AppEvent<T>), false);
  // The callback keeps the handler, and so whatever screen made it, until it is dropped.
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: handlerId,
    });
  } catch (err) {
    b.unregisterCallback?.(handlerId);
    throw err;
  }
  return async () => {
    b.unregisterCallback?.(handlerId);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}
