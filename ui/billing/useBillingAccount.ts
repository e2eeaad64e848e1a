import { useEffect, useState, type RefObject } from 'react';
import { billingApi } from '../src/api/service';
import { failureText } from '../src/messages';
import type { CreditTransaction, CreditsInfo, Plan } from '../src/types';
import { billingTexts as t } from './texts';

/** The account as the billing screen shows it: credits, the plans on offer and the history, loaded together. */
export function useBillingAccount(mounted: RefObject<boolean>) {
  const [creditsInfo, setCreditsInfo] = useState<CreditsInfo | null>(null);
  const [plans, setPlans] = useState<Plan[]>([]);
  const [transactions, setTransactions] = useState<CreditTransaction[]>([]);
  const [isLoading, setIsLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);

  const loadBilling = async () => {
    setIsLoading(true);
    try {
      const [credits, planList, history] = await Promise.all([
        billingApi.getCredits(),
        billingApi.getPlans(),
        billingApi.getTransactions(),
      ]);
      if (!mounted.current) return;
      setCreditsInfo(credits);
      setPlans(planList);
      setTransactions(history);
      setLoadError(null);
    } catch (err) {
      console.error(t.loadFailedConsole, err);
      if (mounted.current) setLoadError(failureText(err));
    } finally {
      if (mounted.current) setIsLoading(false);
    }
  };

  useEffect(() => {
    void loadBilling();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- loaded once per showing; a retry calls loadBilling
  }, []);

  return { creditsInfo, plans, transactions, isLoading, loadError, loadBilling };
}
