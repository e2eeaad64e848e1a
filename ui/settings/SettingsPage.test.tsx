import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EXCHANGE_DIR_KEY, useAppStore } from '../src/store/appStore';
import type { FakeBridge } from '../src/testing/fakeBridge';
import { endPageTest, renderPage, startPageTest, where } from '../src/testing/page';
import { FORCE_ONBOARDING_KEY, SettingsPage } from './SettingsPage';

let bridge: FakeBridge;

const show = () => renderPage(<SettingsPage />, { at: '/settings' });
const field = () => screen.getByRole('textbox') as HTMLInputElement;

beforeEach(async () => {
  ({ bridge } = await startPageTest());
  useAppStore.setState({ bazisExchangeDir: '/home/anna/Bazis' });
});

afterEach(endPageTest);

describe('SettingsPage', () => {
  it.each<[string, string, string, string]>([
    ['Linux', '/', '<папка>/input/zelk_XX.js', '/home/.../Bazis_Exchange'],
    ['Windows', '\\', '<папка>\\input\\zelk_XX.js', 'C:\\Users\\...\\Bazis_Exchange'],
  ])('paths in the texts take the platform\'s form: %s', (_name, separator, example, placeholder) => {
    bridge.platform = { os: 'x', separator };
    show();
    const line = screen.getByText(/MORVEX сохраняет/).textContent;
    expect(line).toBe(
      `MORVEX сохраняет сгенерированные скрипты в ${example}. В Базисе они появятся в меню Scripts → exchange → input.`,
    );
    expect(field().placeholder).toBe(placeholder);
    expect(screen.getByText('Тариф, лимиты, оплата — шаг 9.')).toBeTruthy();
  });

  it('every keystroke is stored as typed, blanks and the empty text included', () => {
    show();
    expect(field().value).toBe('/home/anna/Bazis');
    for (const value of ['/home/anna/Bazis/', ' /tmp/x ', '']) {
      fireEvent.change(field(), { target: { value } });
      expect(useAppStore.getState().bazisExchangeDir).toBe(value);
      expect(localStorage.getItem(EXCHANGE_DIR_KEY)).toBe(value);
      expect(field().value).toBe(value);
    }
  });

  it.each<[string, () => unknown, string]>([
    ['a picked folder replaces the text', () => '/home/anna/Обмен', '/home/anna/Обмен'],
    ['a cancelled picker changes nothing', () => null, '/home/anna/Bazis'],
    ['a failed picker changes nothing', () => {
      throw 'no window to show a dialog in';
    }, '/home/anna/Bazis'],
  ])('"Обзор…": %s', async (_name, handler, expected) => {
    bridge.handlers['plugin:dialog|open'] = handler;
    show();
    await act(async () => {
      fireEvent.click(screen.getByText('Обзор…'));
    });
    // The picker opens at the folder in the field.
    expect(bridge.calls.at(-1)).toEqual({
      cmd: 'plugin:dialog|open',
      args: { options: { directory: true, multiple: false, defaultPath: '/home/anna/Bazis' } },
    });
    expect(field().value).toBe(expected);
    expect(useAppStore.getState().bazisExchangeDir).toBe(expected);
  });

  it('"Пройти онбординг заново" sets force_onboarding and opens the onboarding', () => {
    show();
    fireEvent.click(screen.getByText('Пройти онбординг заново'));
    expect(localStorage.getItem(FORCE_ONBOARDING_KEY)).toBe('1');
    expect(where()).toBe('/onboarding');
  });

  it('when storage refuses force_onboarding the page stays', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    show();
    fireEvent.click(screen.getByText('Пройти онбординг заново'));
    expect(where()).toBe('/settings');
  });

  it('"В чат" opens the chat', () => {
    show();
    fireEvent.click(screen.getByTitle('Вернуться в чат'));
    expect(where()).toBe('/chat');
  });
});
