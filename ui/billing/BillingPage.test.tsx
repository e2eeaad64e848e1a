import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setAuthToken } from '../src/api/service';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../src/testing/fakeBridge';
import { BillingPage } from './BillingPage';

let bridge: FakeBridge;
let answers: Record<string, () => Response>;
const requests: { method: string; url: string }[] = [];

// Text as a reader sees it: ru-RU's no-break spaces as plain ones.
const text = (el: Element) => (el.textContent ?? '').replace(/\u00a0/g, ' ');
const json = (body: unknown, status = 200) => () => new Response(JSON.stringify(body), { status });
const PLANS = [
  { id: 'free', kind: 'subscription', name_ru: 'Бесплатный', name_en: 'Free', price_rub_kopecks: 0, price_usd_cents: 0, interval: 'month', credits_granted: 50 },
  { id: 'pro', kind: 'subscription', name_ru: 'Про', name_en: 'Pro', price_rub_kopecks: 149000, price_usd_cents: 1990, interval: 'month', credits_granted: 1000 },
  { id: 'pack', kind: 'one_time', name_ru: '100 кредитов', name_en: '100 credits', price_rub_kopecks: 29000, price_usd_cents: 390, credits_granted: 100 },
];

beforeEach(async () => {
  bridge = installFakeBridge({ serviceUrl: 'http://svc.test' });
  bridge.handlers['plugin:opener|open_url'] = () => null;
  bridge.handlers['plugin:dialog|message'] = () => true;
  requests.length = 0;
  answers = {
    'GET /credits': json({ balance: 1000, active_plan_id: 'free', active_plan_expires_at: null }),
    'GET /plans': json({ items: PLANS }),
    'GET /credits/transactions': json({ items: [] }),
  };
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init?: RequestInit) => {
      const method = init?.method ?? 'GET';
      requests.push({ method, url });
      const path = new URL(url).pathname;
      const answer = answers[`${method} ${path}`];
      return answer ? answer() : new Response('{}', { status: 404 });
    }),
  );
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('ru-RU');
  await setAuthToken('tok');
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  removeFakeBridge();
});

describe('billing screen', () => {
  it('shows a failed first load with a retry instead of an endless loading line', async () => {
    answers['GET /plans'] = json({ error: 'down' }, 503);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(<BillingPage />);
    expect(text(await screen.findByTestId('billing-load-error'))).toContain('Не удалось загрузить биллинг: plans 503');
    expect(screen.queryByText('Загрузка биллинга...')).toBeNull();
    expect(errors).toHaveBeenCalledWith('Billing load failed:', expect.any(Error));

    answers['GET /plans'] = json({ items: PLANS });
    fireEvent.click(screen.getByText('Повторить'));
    expect(text(await screen.findByTestId('billing-balance'))).toContain('1 000');
    expect(text(document.body)).toContain('1 490 ₽');
  });

  it('buys through a simulated payment and reloads; a refused one reports "failed"', async () => {
    answers['POST /billing/checkout'] = json({
      intent_id: 'pi_1', mock: true, redirect_url: null, currency: 'RUB', amount_cents: 29050, credits_to_grant: 100,
    });
    answers['POST /billing/mock/complete'] = json({ ok: true });
    render(<BillingPage />);
    await screen.findByTestId('billing-balance');
    fireEvent.click(screen.getByText('Купить'));
    const dialog = await screen.findByTestId('mock-dialog');
    expect(text(dialog)).toContain('ЮKassa — Mock режим');
    expect(text(dialog)).toContain('290,5 ₽');
    expect(text(dialog)).toContain('Intent ID: pi_1');
    expect(JSON.parse(String((fetch as any).mock.calls.at(-1)[1].body))).toEqual({ plan_id: 'pack', provider: 'yukassa' });

    answers['GET /credits'] = json({ balance: 1100, active_plan_id: 'free', active_plan_expires_at: null });
    fireEvent.click(screen.getByText('❌ Отказ'));
    await waitFor(() => expect(screen.queryByTestId('mock-dialog')).toBeNull(), { timeout: 2000 });
    expect(text(await screen.findByTestId('billing-balance'))).toContain('1 100');
    const complete = requests.find((r) => r.url.includes('/billing/mock/complete'));
    expect(new URL(complete!.url).searchParams.get('status')).toBe('failed');
    expect(bridge.calls.some((c) => c.cmd === 'plugin:opener|open_url')).toBe(false);
  });

  it.each([
    ['https://pay.example/c/1', 'https://pay.example/c/1', null],
    ['http://pay.example/c/1', null, 'Ошибка: страница оплаты открывается только по адресу https://, а сервис прислал http://pay.example/c/1'],
    ['javascript:alert(1)', null, 'Ошибка: страница оплаты открывается только по адресу https://, а сервис прислал javascript:alert(1)'],
    [null, null, 'Ошибка: сервис не прислал адрес страницы оплаты'],
  ])('a real checkout to %s opens %s in the system browser, else says %s', async (redirect, opened, message) => {
    const alerts = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const windows = vi.spyOn(window, 'open').mockImplementation(() => null);
    answers['POST /billing/checkout'] = json({
      intent_id: 'pi_2', mock: false, redirect_url: redirect, currency: 'USD', amount_cents: 1990, credits_to_grant: 1000,
    });
    render(<BillingPage />);
    await screen.findByTestId('billing-balance');
    fireEvent.click(screen.getByText('🌍 Мир (Stripe)'));
    fireEvent.click(screen.getByText('Оформить'));
    await waitFor(() => expect(screen.getByText('Оформить').closest('button')!.disabled).toBe(false));
    const opens = bridge.calls.filter((c) => c.cmd === 'plugin:opener|open_url').map((c) => (c.args as any).url);
    expect(opens).toEqual(opened ? [opened] : []);
    expect(alerts.mock.calls.map((c) => c[0])).toEqual(message ? [message] : []);
    expect(windows).not.toHaveBeenCalled();
    expect(screen.queryByTestId('mock-dialog')).toBeNull();
  });

  it('a failed checkout says so and changes nothing', async () => {
    const alerts = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    answers['POST /billing/checkout'] = () => new Response('Тариф не найден', { status: 404 });
    render(<BillingPage />);
    await screen.findByTestId('billing-balance');
    await act(async () => fireEvent.click(screen.getByText('Купить')));
    await waitFor(() => expect(alerts).toHaveBeenCalledWith('Ошибка: checkout 404: Тариф не найден'));
    expect(screen.queryByTestId('mock-dialog')).toBeNull();
  });
});
