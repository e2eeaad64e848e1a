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

describe('the native side\'s technical texts, as a screen shows them', () => {
  it.each([
    ['Failed to find boq directory', 'Не найдены данные программы («boq»). Переустановите MORVEX.'],
    ['Failed to find knowledge_base directory', 'Не найдены данные программы («knowledge_base»). Переустановите MORVEX.'],
    [
      'boq.db not found. Searched in resources/ and boq/ up 5 levels from "/opt/morvex"',
      'Не найдены данные программы («boq»). Переустановите MORVEX.',
    ],
    ['Failed to get executable path', 'Не найдены данные программы. Переустановите MORVEX.'],
    ['Failed to open BOQ database at "/opt/m/boq.db"', 'Не удалось открыть базу данных программы: "/opt/m/boq.db".'],
    [
      'invalid args `projectId` for command `get_boq_project`: invalid type: string "x", expected i64',
      'Внутренняя ошибка программы: команда «get_boq_project» получила неверные данные.',
    ],
    [
      'invalid args for command `list_boq_projects`: expected an object',
      'Внутренняя ошибка программы: команда «list_boq_projects» получила неверные данные.',
    ],
    ['Command boq_frobnicate not found', 'Внутренняя ошибка программы: команда «boq_frobnicate» недоступна.'],
    // Texts that already say something to the user stay as they are.
    ['database is locked', 'database is locked'],
    ['Проект не найден', 'Проект не найден'],
  ])('%s', (native, shown) => {
    expect(failureText(native)).toBe(shown);
    expect(failureTextOr(native, 'fallback')).toBe(shown);
  });

  it('an error\'s own message is never rewritten', () => {
    expect(failureText(new Error('Failed to find boq directory'))).toBe('Failed to find boq directory');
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
