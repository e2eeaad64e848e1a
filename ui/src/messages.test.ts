import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge } from './testing/fakeBridge';
import { ask, failureText, failureTextOr, messageOr, nonEmptyMessageOr, tell } from './messages';

afterEach(() => removeFakeBridge());

describe('the text of a failure', () => {
  // Each reader on the same failures; the columns differ on purpose (see each reader's use).
  it.each<[string, unknown, string, string, string, string]>([
    //                               failureText        failureTextOr   messageOr       nonEmptyMessageOr
    ['an error', new Error('сеть'), 'сеть', 'сеть', 'сеть', 'сеть'],
    ['an error with no text', new Error(''), '', '', '', 'fallback'],
    ['a native rejection', 'database is locked', 'database is locked', 'database is locked', 'fallback', 'fallback'],
    ['an object with a message', { message: 'занято' }, 'занято', 'занято', 'занято', 'занято'],
    ['a null message', { message: null }, '[object Object]', 'fallback', 'fallback', 'fallback'],
    ['a number as message', { message: 42 }, '[object Object]', 'fallback', '42', 'fallback'],
    ['nothing', undefined, 'undefined', 'fallback', 'fallback', 'fallback'],
  ])('%s', (_name, err, text, textOr, message, nonEmpty) => {
    expect(failureText(err)).toBe(text);
    expect(failureTextOr(err, 'fallback')).toBe(textOr);
    expect(messageOr(err, 'fallback')).toBe(message);
    expect(nonEmptyMessageOr(err, 'fallback')).toBe(nonEmpty);
  });
});

describe('message boxes and confirmations', () => {
  it('inside the program a box is the native one and resolves once it is closed', async () => {
    const bridge = installFakeBridge();
    let close!: () => void;
    bridge.handlers['plugin:dialog|message'] = () => new Promise<void>((done) => (close = done));
    let closed = false;
    const shown = tell('Готово').then(() => (closed = true));
    await vi.waitFor(() => expect(bridge.calls).toEqual([{ cmd: 'plugin:dialog|message', args: { message: 'Готово' } }]));
    expect(closed).toBe(false);
    close();
    await shown;
    expect(closed).toBe(true);
  });

  it('a box that cannot be shown still resolves', async () => {
    installFakeBridge();
    await expect(tell('x')).resolves.toBeUndefined();
  });

  it('outside the program a box is the page\'s alert', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    await tell('Готово');
    expect(alert).toHaveBeenCalledWith('Готово');
  });

  it.each([
    ['a later answer', () => Promise.resolve(true) as unknown as boolean, true],
    ['a later no', () => Promise.resolve(false) as unknown as boolean, false],
    ['an answer at once', () => true, true],
  ])('a confirmation waits for %s', async (_name, answer, expected) => {
    const confirm = vi.spyOn(window, 'confirm').mockImplementation(answer);
    expect(await ask('Удалить?')).toBe(expected);
    expect(confirm).toHaveBeenCalledWith('Удалить?');
  });
});
