import type { CheckoutIntent, CreditsInfo, Plan } from '../src/types';
import { billingTexts as t, TRANSACTION_KIND_LABELS } from './texts';

export type Region = 'ru' | 'world';
export type Provider = 'yukassa' | 'stripe';

/** "ru" when the web view's language begins with "ru", whatever its case; otherwise "world". */
export function presetRegion(language: string | null | undefined): Region {
  return (language ?? '').toLowerCase().startsWith('ru') ? 'ru' : 'world';
}

export const providerFor = (region: Region): Provider => (region === 'ru' ? 'yukassa' : 'stripe');

const wholeRoubles = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 0 });
const ruNumber = new Intl.NumberFormat('ru-RU');

/** A number in the ru-RU format with its default fraction digits. */
export const formatRu = (n: number) => ruNumber.format(n);

const dollars = (cents: number) => `$${(cents / 100).toFixed(2)}`;

/** A plan's price on its card: whole roubles or dollars with cents; a price of exactly zero is a word. */
export function formatPlanPrice(plan: Pick<Plan, 'price_rub_kopecks' | 'price_usd_cents'>, region: Region): string {
  if (region === 'ru') {
    const value = (plan.price_rub_kopecks ?? 0) / 100;
    return value === 0 ? t.free : `${wholeRoubles.format(value)}${t.rub}`;
  }
  const cents = plan.price_usd_cents ?? 0;
  return cents / 100 === 0 ? t.freeWorld : dollars(cents);
}

/** The amount of a checkout, in the intent's own currency: roubles keep their kopecks. */
export function formatCheckoutAmount(intent: Pick<CheckoutIntent, 'currency' | 'amount_cents'>): string {
  const cents = intent.amount_cents ?? 0;
  if (intent.currency === 'USD') return dollars(cents);
  return `${ruNumber.format(cents / 100)}${t.rub}`;
}

export const mockDialogTitle = (intent: Pick<CheckoutIntent, 'currency'>) =>
  (intent.currency === 'USD' ? t.stripe : t.yukassa) + t.mockTitle;

export const planName = (plan: Plan, region: Region) => (region === 'ru' ? plan.name_ru : plan.name_en);

/** The active plan's name for the region; "Free" when no listed plan has the active id. */
export function activePlanName(plans: Plan[], info: CreditsInfo, region: Region): string {
  const plan = plans.find((p) => p.id === info.active_plan_id);
  return plan ? planName(plan, region) : t.freePlan;
}

/** The expiry line shows for a set date of any plan but the free one. */
export const showsExpiry = (info: CreditsInfo) =>
  Boolean(info.active_plan_expires_at) && info.active_plan_id !== 'free';

/** The button of a subscription card. */
export function subscriptionButton(plan: Plan, activePlanId: string | null): 'current' | 'subscribe' | 'none' {
  if (plan.id === activePlanId) return 'current';
  return plan.id === 'free' ? 'none' : 'subscribe';
}

export const intervalText = (interval: string | undefined) => (interval === 'month' ? t.perMonth : (interval ?? ''));

export const transactionLabel = (kind: string) => TRANSACTION_KIND_LABELS[kind] ?? kind;

/** A transaction's credits: a gain in green with "+", anything else (zero too) in red; no grouping. */
export function creditsCell(amount: number): { gain: boolean; text: string } {
  const gain = amount > 0;
  return { gain, text: `${gain ? '+' : ''}${String(amount)}` };
}

export const formatExpiry = (iso: string) =>
  new Date(iso).toLocaleDateString('ru-RU', { day: '2-digit', month: '2-digit', year: 'numeric' });

export const formatTransactionDate = (iso: string) =>
  new Date(iso).toLocaleString('ru-RU', {
    day: '2-digit',
    month: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
  });

/**
 * The payment page a checkout names comes from the network: it is opened only when it is an https
 * address. Returns the address to open, or null when it must be refused.
 */
export function safePaymentUrl(redirect: unknown): string | null {
  if (typeof redirect !== 'string' || redirect === '') return null;
  let url: URL;
  try {
    url = new URL(redirect);
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' || url.hostname === '') return null;
  return url.href;
}
