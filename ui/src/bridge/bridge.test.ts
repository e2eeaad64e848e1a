import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from '../testing/fakeBridge';
import { deepLink, fs, invoke, joinPath, loadEventApi, serviceBaseUrl } from './index';
import { bazisCommands, fileCommands, referenceModelCommands } from '../api/native';

afterEach(() => removeFakeBridge());

describe('outside the program', () => {
  it('invoke rejects with a plain text naming the command', async () => {
    const err = await invoke('bazis_status').catch((e: unknown) => e);
    expect(typeof err).toBe('string');
    expect(err).toContain('bazis_status');
  });

  it('the service address falls back to the local one', () => {
    expect(serviceBaseUrl()).toBe('http://127.0.0.1:8787');
  });
});

describe('paths', () => {
  it.each<[string, string, string[], string]>([
    ['plain', '/', ['/home/a/ex', 'input', 'zelk_1.js'], '/home/a/ex/input/zelk_1.js'],
    ['trailing separator', '/', ['/home/a/ex/', 'input'], '/home/a/ex/input'],
    ['root folder', '/', ['/', 'input'], '/input'],
    ['other separator', '\\', ['C:\\ex\\', 'input', 'a.js'], 'C:\\ex\\input\\a.js'],
    ['empty parts skipped', '/', ['/ex', '', 'a.js'], '/ex/a.js'],
  ])('joinPath: %s', (_name, separator, parts, expected) => {
    installFakeBridge({ platform: { os: 'linux', separator } });
    expect(joinPath(...parts)).toBe(expected);
  });
});

describe('inside the program', () => {
  it('serviceBaseUrl comes from the program, without a trailing slash', () => {
    installFakeBridge({ serviceUrl: 'https://svc.example/api//' });
    expect(serviceBaseUrl()).toBe('https://svc.example/api');
  });

  it('a native failure rejects with its text unchanged', async () => {
    const b = installFakeBridge();
    b.handlers.write_text_file = () => {
      throw 'write /x: Permission denied (os error 13)';
    };
    await expect(fileCommands.write('/x', 'c')).rejects.toBe('write /x: Permission denied (os error 13)');
  });

  it.each<[string, () => Promise<unknown>, string, unknown]>([
    ['status', () => bazisCommands.status(), 'bazis_status', {}],
    ['writeInput', () => bazisCommands.writeInput('/ex', { type: 'shelf' }), 'bazis_write_input', { exchangeDir: '/ex', dsl: { type: 'shelf' } }],
    ['pollStatus default time-out', () => bazisCommands.pollStatus('/ex'), 'bazis_poll_status', { exchangeDir: '/ex', timeoutSecs: 120 }],
    ['pollStatus', () => bazisCommands.pollStatus('/ex', 0), 'bazis_poll_status', { exchangeDir: '/ex', timeoutSecs: 0 }],
    ['cleanup', () => bazisCommands.cleanup('/ex'), 'bazis_cleanup', { exchangeDir: '/ex' }],
    ['read', () => fileCommands.read('/a'), 'read_text_file', { path: '/a' }],
    ['write', () => fileCommands.write('/a', 'x'), 'write_text_file', { path: '/a', content: 'x' }],
    ['pickDirectory', () => fileCommands.pickDirectory(), 'plugin:dialog|open', { options: { directory: true, multiple: false } }],
    ['pickDirectory at the current folder', () => fileCommands.pickDirectory('/ex'), 'plugin:dialog|open', { options: { directory: true, multiple: false, defaultPath: '/ex' } }],
    ['commit a reference model', () => referenceModelCommands.commit('{"a":1}', 'kitchen'), 'commit_reference_model', { modelJson: '{"a":1}', category: 'kitchen' }],
    ['the launch links', () => deepLink.current(), 'plugin:deep-link|get_current', {}],
  ])('%s sends its command and arguments', async (_name, call, cmd, args) => {
    const b = installFakeBridge();
    b.handlers[cmd] = () => null;
    await call();
    expect(b.calls).toEqual([{ cmd, args }]);
  });

  it.each([
    ['a folder', '/home/a', '/home/a'],
    ['cancelled', null, null],
    ['not text', ['/a', '/b'], null],
  ])('pickDirectory answer: %s', async (_name, answer, expected) => {
    const b = installFakeBridge();
    b.handlers['plugin:dialog|open'] = () => answer;
    expect(await fileCommands.pickDirectory()).toBe(expected);
  });

  it('writeFile sends raw bytes with the path in a header', async () => {
    const b = installFakeBridge();
    const invokeSpy = vi.spyOn(b, 'invoke');
    b.handlers['plugin:fs|write_file'] = () => null;
    const bytes = new Uint8Array([1, 2]);
    await fs.writeFile('/home/a/смета 1.csv', bytes);
    expect(invokeSpy).toHaveBeenCalledWith('plugin:fs|write_file', bytes, {
      headers: { path: encodeURIComponent('/home/a/смета 1.csv'), options: '{}' },
    });
  });

  it('listen registers a callback, delivers events and unlistens by event id', async () => {
    const b = installFakeBridge();
    let callback: ((msg: unknown) => void) | undefined;
    b.transformCallback = (fn) => {
      callback = fn;
      return 17;
    };
    const dropped: number[] = [];
    b.unregisterCallback = (id) => dropped.push(id);
    b.handlers['plugin:event|listen'] = () => 5;
    b.handlers['plugin:event|unlisten'] = () => null;
    const { listen } = await loadEventApi();
    const got: unknown[] = [];
    const unlisten = await listen<string>('deep-link', (e) => got.push(e.payload));
    callback!({ event: 'deep-link', id: 5, payload: 'zelk://auth?token=t' });
    expect(dropped).toEqual([]);
    await unlisten();
    expect(got).toEqual(['zelk://auth?token=t']);
    expect(dropped).toEqual([17]);
    expect(b.calls).toEqual([
      { cmd: 'plugin:event|listen', args: { event: 'deep-link', target: { kind: 'Any' }, handler: 17 } },
      { cmd: 'plugin:event|unlisten', args: { event: 'deep-link', eventId: 5 } },
    ]);
  });

  it('a subscription the native side refused leaves no callback behind', async () => {
    const b = installFakeBridge();
    b.transformCallback = () => 23;
    const dropped: number[] = [];
    b.unregisterCallback = (id) => dropped.push(id);
    b.handlers['plugin:event|listen'] = () => {
      throw 'event.listen not allowed';
    };
    const { listen } = await loadEventApi();
    await expect(listen('deep-link', () => undefined)).rejects.toBe('event.listen not allowed');
    expect(dropped).toEqual([23]);
  });
});
