import { useState, type RefObject } from 'react';
import { billingApi } from '../src/api/service';
import { opener } from '../src/bridge';
import { failureText, tell } from '../src/messages';
import type { CheckoutIntent, Plan } from '../src/types';
import { providerFor, safePaymentUrl, type Region } from './billingRules';
import { billingTexts as t } from './texts';

const MOCK_SETTLE_MS = 500;

const sleep = (ms: number) => new Promise<void>((done) => window.setTimeout(done, ms));

/** Opens a checkout's payment page in the system browser, never in the program's window. */
async function openPaymentPage(redirect: unknown): Promise<void> {
  const url = safePaymentUrl(redirect);
  if (url === null) {
    void tell(typeof redirect === 'string' && redirect !== '' ? `${t.unsafeRedirect}${redirect}` : t.noRedirect);
    return;
  }
  try {
    await opener.openUrl(url);
  } catch (err) {
    void tell(t.error + failureText(err));
  }
}

/**
 * Buying a plan: a checkout with the region's provider, then either the payment page in the browser or,
 * while payments are simulated, the dialog that completes it; afterwards the account is loaded again.
 */
export function useCheckout(mounted: RefObject<boolean>, region: Region, reload: () => Promise<void>) {
  // The plan (or simulated intent) being bought; one at a time.
  const [pendingId, setPendingId] = useState<string | null>(null);
  const [currentIntent, setCurrentIntent] = useState<CheckoutIntent | null>(null);

  const startCheckout = async (plan: Plan) => {
    const provider = providerFor(region);
    setPendingId(plan.id);
    try {
      const intent = await billingApi.checkout(plan.id, provider);
      if (!mounted.current) return;
      setCurrentIntent(intent);
      if (intent?.mock !== true) await openPaymentPage(intent?.redirect_url);
    } catch (err) {
      void tell(t.error + failureText(err));
    } finally {
      if (mounted.current) setPendingId(null);
    }
  };

  const finishMockCheckout = async (paid: boolean) => {
    const intent = currentIntent;
    if (!intent) return;
    setPendingId(intent.intent_id);
    try {
      try {
        await billingApi.mockComplete(intent.intent_id, paid ? 'succeeded' : 'failed');
      } catch (err) {
        void tell(t.error + failureText(err));
        return;
      }
      await sleep(MOCK_SETTLE_MS);
      if (!mounted.current) return;
      setCurrentIntent(null);
      await reload();
    } finally {
      if (mounted.current) setPendingId(null);
    }
  };

  return { pendingId, currentIntent, closeIntent: () => setCurrentIntent(null), startCheckout, finishMockCheckout };
}
