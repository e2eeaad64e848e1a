import { describe, expect, it } from 'vitest';
import type { CreditsInfo, Plan } from '../src/types';
import {
  activePlanName,
  creditsCell,
  formatCheckoutAmount,
  formatPlanPrice,
  formatRu,
  presetRegion,
  safePaymentUrl,
  showsExpiry,
  subscriptionButton,
} from './billingRules';

// ru-RU groups digits with a no-break space.
const nb = (s: string) => s.replace(/(\d) (\d)/g, '$1\u00a0$2');

describe('plan prices', () => {
  it.each([
    [{ price_rub_kopecks: 0 }, 'Бесплатно'],
    [{ price_rub_kopecks: null }, 'Бесплатно'],
    [{}, 'Бесплатно'],
    [{ price_rub_kopecks: 40 }, '0 ₽'],
    [{ price_rub_kopecks: 150 }, '2 ₽'],
    [{ price_rub_kopecks: 149000 }, nb('1 490 ₽')],
    [{ price_rub_kopecks: 12345678 }, nb('123 457 ₽')],
  ])('in Russia %j reads %s', (plan, text) => {
    expect(formatPlanPrice(plan as Plan, 'ru')).toBe(text);
  });

  it.each([
    [{ price_usd_cents: 0 }, 'Free'],
    [{}, 'Free'],
    [{ price_usd_cents: null }, 'Free'],
    [{ price_usd_cents: 990 }, '$9.90'],
    [{ price_usd_cents: 1 }, '$0.01'],
    [{ price_usd_cents: 123456 }, '$1234.56'],
  ])('in the world %j reads %s', (plan, text) => {
    expect(formatPlanPrice(plan as Plan, 'world')).toBe(text);
  });

  it.each([
    ['RUB', 150, '1,5 ₽'],
    ['RUB', 149000, nb('1 490 ₽')],
    ['RUB', 149050, nb('1 490,5 ₽')],
    ['RUB', 1, '0,01 ₽'],
    ['EUR', 990, '9,9 ₽'],
    ['USD', 990, '$9.90'],
    ['USD', 1990, '$19.90'],
  ])('a checkout in %s of %d reads %s', (currency, amount_cents, text) => {
    expect(formatCheckoutAmount({ currency, amount_cents })).toBe(text);
  });
});

describe('region preset', () => {
  it.each([
    ['ru-RU', 'ru'],
    ['ru', 'ru'],
    ['RU', 'ru'],
    ['en-US', 'world'],
    ['uk-UA', 'world'],
    ['', 'world'],
    [undefined, 'world'],
  ])('%s presets %s', (language, region) => {
    expect(presetRegion(language)).toBe(region);
  });
});

describe('plans and the active plan', () => {
  const plans = [
    { id: 'free', kind: 'subscription', name_ru: 'Бесплатный', name_en: 'Free plan', credits_granted: 50 },
    { id: 'pro', kind: 'subscription', name_ru: 'Про', name_en: 'Pro', credits_granted: 1000 },
    { id: 'team', kind: 'team', name_ru: 'Команда', name_en: 'Team', credits_granted: 5000 },
  ] as Plan[];
  const info = (active_plan_id: string | null, active_plan_expires_at: string | null = null): CreditsInfo => ({
    balance: 0,
    active_plan_id,
    active_plan_expires_at,
  });

  it('names the active plan by region, "Free" when no listed plan matches, any kind included', () => {
    expect(activePlanName(plans, info('pro'), 'ru')).toBe('Про');
    expect(activePlanName(plans, info('pro'), 'world')).toBe('Pro');
    expect(activePlanName(plans, info('team'), 'ru')).toBe('Команда');
    expect(activePlanName(plans, info('gone'), 'ru')).toBe('Free');
    expect(activePlanName(plans, info(null), 'world')).toBe('Free');
  });

  it('shows an expiry for a set date of any plan but the free one', () => {
    expect(showsExpiry(info('pro', '2027-01-01T00:00:00Z'))).toBe(true);
    expect(showsExpiry(info('gone', '2027-01-01T00:00:00Z'))).toBe(true);
    expect(showsExpiry(info('free', '2027-01-01T00:00:00Z'))).toBe(false);
    expect(showsExpiry(info('pro', null))).toBe(false);
  });

  it('offers a subscription, marks the current one, and hides the free plan unless it is current', () => {
    expect(subscriptionButton(plans[1], 'free')).toBe('subscribe');
    expect(subscriptionButton(plans[1], 'pro')).toBe('current');
    expect(subscriptionButton(plans[0], 'pro')).toBe('none');
    expect(subscriptionButton(plans[0], 'free')).toBe('current');
    expect(subscriptionButton({ ...plans[1], id: 'zero', price_rub_kopecks: 0 }, 'free')).toBe('subscribe');
  });
});

describe('history cells', () => {
  it.each([
    [1500, true, '+1500'],
    [-10, false, '-10'],
    [0, false, '0'],
  ])('credits %d', (amount, gain, text) => {
    expect(creditsCell(amount)).toEqual({ gain, text });
  });

  it('groups the balance in ru-RU', () => {
    expect(formatRu(1500)).toBe(nb('1 500'));
  });
});

describe('payment page address', () => {
  it.each([
    ['https://pay.example/checkout?id=1', 'https://pay.example/checkout?id=1'],
    ['HTTPS://Pay.Example/x', 'https://pay.example/x'],
    ['http://pay.example/checkout', null],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['morvex://localhost/index.html', null],
    ['//pay.example/x', null],
    ['/billing', null],
    ['', null],
    [null, null],
    [undefined, null],
    [42, null],
  ])('%s → %s', (redirect, url) => {
    expect(safePaymentUrl(redirect)).toBe(url);
  });
});
