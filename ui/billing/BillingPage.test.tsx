import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reply } from '../src/testing/fakeService';
import { endPageTest, renderPage, startPageTest, type PageTest } from '../src/testing/page';
import { BillingPage } from './BillingPage';

let page: PageTest;

// Text as a reader sees it: ru-RU's no-break spaces as plain ones.
const text = (el: Element) => (el.textContent ?? '').replace(/\u00a0/g, ' ');
const PLANS = [
  { id: 'free', kind: 'subscription', name_ru: 'Бесплатный', name_en: 'Free', price_rub_kopecks: 0, price_usd_cents: 0, interval: 'month', credits_granted: 50 },
  { id: 'pro', kind: 'subscription', name_ru: 'Про', name_en: 'Pro', price_rub_kopecks: 149000, price_usd_cents: 1990, interval: 'month', credits_granted: 1000 },
  { id: 'pack', kind: 'one_time', name_ru: '100 кредитов', name_en: '100 credits', price_rub_kopecks: 29000, price_usd_cents: 390, credits_granted: 100 },
];

beforeEach(async () => {
  page = await startPageTest({
    routes: {
      'GET /credits': reply({ balance: 1000, active_plan_id: 'free', active_plan_expires_at: null }),
      'GET /plans': reply({ items: PLANS }),
      'GET /credits/transactions': reply({ items: [] }),
    },
    unrouted: () => new Response('{}', { status: 404 }),
  });
  page.bridge.handlers['plugin:opener|open_url'] = () => null;
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('ru-RU');
});

afterEach(endPageTest);

const routes = () => page.service.routes;

describe('billing screen', () => {
  it('shows a failed first load with a retry instead of an endless loading line', async () => {
    routes()['GET /plans'] = reply({ error: 'down' }, 503);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    renderPage(<BillingPage />);
    expect(text(await screen.findByTestId('billing-load-error'))).toContain('Не удалось загрузить биллинг: plans 503');
    expect(screen.queryByText('Загрузка биллинга...')).toBeNull();
    expect(errors).toHaveBeenCalledWith('Billing load failed:', expect.any(Error));

    routes()['GET /plans'] = reply({ items: PLANS });
    fireEvent.click(screen.getByText('Повторить'));
    expect(text(await screen.findByTestId('billing-balance'))).toContain('1 000');
    expect(text(document.body)).toContain('1 490 ₽');
  });

  it('buys through a simulated payment and reloads; a refused one reports "failed"', async () => {
    routes()['POST /billing/checkout'] = reply({
      intent_id: 'pi_1', mock: true, redirect_url: null, currency: 'RUB', amount_cents: 29050, credits_to_grant: 100,
    });
    routes()['POST /billing/mock/complete'] = reply({ ok: true });
    renderPage(<BillingPage />);
    await screen.findByTestId('billing-balance');
    fireEvent.click(screen.getByText('Купить'));
    const dialog = await screen.findByTestId('mock-dialog');
    expect(text(dialog)).toContain('ЮKassa — Mock режим');
    expect(text(dialog)).toContain('290,5 ₽');
    expect(text(dialog)).toContain('Intent ID: pi_1');
    expect(page.service.requests.at(-1)!.body).toEqual({ plan_id: 'pack', provider: 'yukassa' });

    routes()['GET /credits'] = reply({ balance: 1100, active_plan_id: 'free', active_plan_expires_at: null });
    fireEvent.click(screen.getByText('❌ Отказ'));
    await waitFor(() => expect(screen.queryByTestId('mock-dialog')).toBeNull(), { timeout: 2000 });
    expect(text(await screen.findByTestId('billing-balance'))).toContain('1 100');
    const [complete] = page.service.sent('/billing/mock/complete');
    expect(new URL(complete.url).searchParams.get('status')).toBe('failed');
    expect(page.bridge.calls.some((c) => c.cmd === 'plugin:opener|open_url')).toBe(false);
  });

  it.each([
    ['https://pay.example/c/1', 'https://pay.example/c/1', null],
    ['http://pay.example/c/1', null, 'Ошибка: страница оплаты открывается только по адресу https://, а сервис прислал http://pay.example/c/1'],
    ['javascript:alert(1)', null, 'Ошибка: страница оплаты открывается только по адресу https://, а сервис прислал javascript:alert(1)'],
    [null, null, 'Ошибка: сервис не прислал адрес страницы оплаты'],
  ])('a real checkout to %s opens %s in the system browser, else says %s', async (redirect, opened, message) => {
    const windows = vi.spyOn(window, 'open').mockImplementation(() => null);
    routes()['POST /billing/checkout'] = reply({
      intent_id: 'pi_2', mock: false, redirect_url: redirect, currency: 'USD', amount_cents: 1990, credits_to_grant: 1000,
    });
    renderPage(<BillingPage />);
    await screen.findByTestId('billing-balance');
    fireEvent.click(screen.getByText('🌍 Мир (Stripe)'));
    fireEvent.click(screen.getByText('Оформить'));
    await waitFor(() => expect(screen.getByText('Оформить').closest('button')!.disabled).toBe(false));
    const opens = page.bridge.calls.filter((c) => c.cmd === 'plugin:opener|open_url').map((c) => (c.args as any).url);
    expect(opens).toEqual(opened ? [opened] : []);
    expect(page.boxes).toEqual(message ? [message] : []);
    expect(windows).not.toHaveBeenCalled();
    expect(screen.queryByTestId('mock-dialog')).toBeNull();
  });

  it('a failed checkout says so and changes nothing', async () => {
    routes()['POST /billing/checkout'] = () => new Response('Тариф не найден', { status: 404 });
    renderPage(<BillingPage />);
    await screen.findByTestId('billing-balance');
    await act(async () => fireEvent.click(screen.getByText('Купить')));
    await waitFor(() => expect(page.boxes).toEqual(['Ошибка: checkout 404: Тариф не найден']));
    expect(screen.queryByTestId('mock-dialog')).toBeNull();
  });
});
