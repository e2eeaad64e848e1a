import { useState } from 'react';
import {
  ArrowDownRight,
  ArrowUpRight,
  Check,
  CreditCard,
  LoaderCircle,
  RotateCcwClock,
  Wallet,
  Zap,
} from 'lucide-react';
import { cn } from '../src/cn';
import { Dialog } from '../src/components/Dialog';
import type { Plan } from '../src/types';
import { useMounted } from '../src/useMounted';
import {
  activePlanName,
  creditsCell,
  formatCheckoutAmount,
  formatExpiry,
  formatPlanPrice,
  formatRu,
  formatTransactionDate,
  intervalText,
  mockDialogTitle,
  planName,
  presetRegion,
  showsExpiry,
  subscriptionButton,
  transactionLabel,
  type Region,
} from './billingRules';
import { billingTexts as t } from './texts';
import { useBillingAccount } from './useBillingAccount';
import { useCheckout } from './useCheckout';

function BuyButton({
  plan,
  label,
  pendingId,
  onBuy,
}: {
  plan: Plan;
  label: string;
  pendingId: string | null;
  onBuy: (plan: Plan) => void;
}) {
  return (
    <button
      type="button"
      className="btn btn-primary w-full"
      disabled={pendingId !== null}
      onClick={() => onBuy(plan)}
      data-plan={plan.id}
    >
      {pendingId === plan.id ? <LoaderCircle size={16} className="animate-spin" /> : <CreditCard size={16} />}
      {label}
    </button>
  );
}

export function BillingPage() {
  const mounted = useMounted();
  const { creditsInfo, plans, transactions, isLoading, loadError, loadBilling } = useBillingAccount(mounted);
  const [region, setRegion] = useState<Region>(() =>
    presetRegion(typeof navigator === 'undefined' ? '' : navigator.language),
  );
  const { pendingId, currentIntent, closeIntent, startCheckout, finishMockCheckout } = useCheckout(
    mounted,
    region,
    loadBilling,
  );
  const [historyOpen, setHistoryOpen] = useState(false);

  if (isLoading || !creditsInfo) {
    return (
      <div className="h-full flex flex-col items-center justify-center gap-3 text-muted">
        {!isLoading && loadError !== null ? (
          <>
            <div className="text-sm text-red-400" data-testid="billing-load-error">
              {t.loadFailed}
              {loadError}
            </div>
            <button type="button" className="btn" onClick={() => void loadBilling()}>
              {t.retry}
            </button>
          </>
        ) : (
          <div className="flex items-center gap-2">
            <LoaderCircle size={18} className="animate-spin" /> {t.loading}
          </div>
        )}
      </div>
    );
  }

  const subscriptions = plans.filter((p) => p.kind === 'subscription');
  const packs = plans.filter((p) => p.kind === 'one_time');
  const onBuy = (plan: Plan) => void startCheckout(plan);

  return (
    <div className="h-full overflow-y-auto">
      <div className="max-w-6xl mx-auto px-6 py-6 space-y-8">
        <div className="flex flex-wrap items-center gap-4">
          <Wallet size={28} className="text-accent" />
          <div className="flex-1 min-w-[12rem]">
            <h1 className="text-xl font-semibold">{t.title}</h1>
            <p className="text-sm text-muted">{t.subtitle}</p>
          </div>
          <div className="flex rounded-lg border border-border overflow-hidden text-sm">
            {(
              [
                ['world', t.world],
                ['ru', t.russia],
              ] as const
            ).map(([value, label]) => (
              <button
                key={value}
                type="button"
                className={cn(
                  'px-3 py-2',
                  region === value ? 'bg-accent text-black font-medium' : 'text-muted hover:text-fg',
                )}
                aria-pressed={region === value}
                onClick={() => setRegion(value)}
              >
                {label}
              </button>
            ))}
          </div>
          <button type="button" className="btn btn-secondary" onClick={() => setHistoryOpen(true)}>
            <RotateCcwClock size={16} /> {t.history}
          </button>
        </div>

        <div className="card bg-gradient-to-br from-accent/10 to-transparent border-accent/30 flex flex-wrap justify-between gap-6">
          <div>
            <div className="text-xs uppercase tracking-wide text-muted">{t.balance}</div>
            <div className="mt-1">
              <span className="text-4xl font-bold text-accent" data-testid="billing-balance">
                {formatRu(creditsInfo.balance ?? 0)}
              </span>{' '}
              <span className="text-muted">{t.credits}</span>
            </div>
            <div className="text-xs text-muted mt-2">{t.costNote}</div>
          </div>
          <div className="text-right">
            <div className="text-xs uppercase tracking-wide text-muted">{t.activePlan}</div>
            <div className="text-lg font-semibold mt-1" data-testid="active-plan">
              {activePlanName(plans, creditsInfo, region)}
            </div>
            {showsExpiry(creditsInfo) && (
              <div className="text-xs text-muted">
                {t.until} {formatExpiry(creditsInfo.active_plan_expires_at as string)}
              </div>
            )}
          </div>
        </div>

        <section className="space-y-3">
          <h2 className="font-semibold flex items-center gap-2">
            <Zap size={18} className="text-accent" /> {t.subscriptions}
          </h2>
          <div className="grid grid-cols-1 md:grid-cols-3 gap-4">
            {subscriptions.map((plan) => {
              const button = subscriptionButton(plan, creditsInfo.active_plan_id);
              return (
                <div
                  key={plan.id}
                  className={cn('card border flex flex-col gap-2', button === 'current' ? 'border-accent' : 'border-border')}
                  data-testid={`plan-${plan.id}`}
                >
                  <div className="flex items-center justify-between gap-2">
                    <span className="font-semibold">{planName(plan, region)}</span>
                    {button === 'current' && (
                      <span className="text-xs px-2 py-0.5 rounded-full bg-accent/15 text-accent">{t.active}</span>
                    )}
                  </div>
                  <div className="text-3xl font-bold text-accent">{formatPlanPrice(plan, region)}</div>
                  <div className="text-xs text-muted">{intervalText(plan.interval)}</div>
                  <div className="flex items-center gap-2 text-sm">
                    <Check size={16} className="text-accent" />
                    {formatRu(plan.credits_granted ?? 0)}
                    {t.creditsPerMonth}
                  </div>
                  <div className="mt-auto pt-2">
                    {button === 'subscribe' && (
                      <BuyButton plan={plan} label={t.subscribe} pendingId={pendingId} onBuy={onBuy} />
                    )}
                    {button === 'current' && (
                      <button type="button" className="btn btn-secondary w-full opacity-50" disabled>
                        {t.currentPlan}
                      </button>
                    )}
                  </div>
                </div>
              );
            })}
          </div>
        </section>

        <section className="space-y-3">
          <h2 className="font-semibold flex items-center gap-2">
            <CreditCard size={18} className="text-accent" /> {t.packs}
          </h2>
          <div className="grid grid-cols-1 md:grid-cols-3 gap-4">
            {packs.map((plan) => (
              <div key={plan.id} className="card border border-border flex flex-col gap-2" data-testid={`plan-${plan.id}`}>
                <span className="font-semibold">{planName(plan, region)}</span>
                <div className="text-3xl font-bold text-accent">{formatPlanPrice(plan, region)}</div>
                <div className="text-sm">
                  {formatRu(plan.credits_granted ?? 0)}
                  {t.creditsSuffix}
                </div>
                <div className="mt-auto pt-2">
                  <BuyButton plan={plan} label={t.buy} pendingId={pendingId} onBuy={onBuy} />
                </div>
              </div>
            ))}
          </div>
        </section>
      </div>

      {currentIntent?.mock === true && (
        <Dialog className="card w-full max-w-md space-y-4" testId="mock-dialog" onClose={closeIntent}>
          <h3 className="text-lg font-semibold pr-8">{mockDialogTitle(currentIntent)}</h3>
          <p className="text-sm text-muted">{t.mockText}</p>
          <div className="rounded-lg border border-border p-4">
            <div className="text-xs text-muted">{t.toPay}</div>
            <div className="text-3xl font-bold text-accent">{formatCheckoutAmount(currentIntent)}</div>
            <div className="text-sm text-muted">
              {t.arrow}
              {formatRu(currentIntent.credits_to_grant ?? 0)}
              {t.creditsSuffix}
            </div>
          </div>
          <div className="text-xs text-muted">
            {t.intentId}
            <span className="font-mono">{currentIntent.intent_id}</span>
          </div>
          <div className="flex gap-3">
            <button
              type="button"
              className="btn btn-secondary flex-1"
              disabled={pendingId !== null}
              onClick={() => void finishMockCheckout(false)}
            >
              {t.refuse}
            </button>
            <button
              type="button"
              className="btn btn-primary flex-1"
              disabled={pendingId !== null}
              onClick={() => void finishMockCheckout(true)}
            >
              {pendingId !== null ? <LoaderCircle size={16} className="animate-spin" /> : <Check size={16} />}
              {t.pay}
            </button>
          </div>
        </Dialog>
      )}

      {historyOpen && (
        <Dialog
          className="card w-full max-w-2xl max-h-[80vh] flex flex-col"
          testId="history-dialog"
          onClose={() => setHistoryOpen(false)}
        >
          <h3 className="text-lg font-semibold mb-4 pr-8">{t.historyTitle}</h3>
          <div className="overflow-y-auto">
            {transactions.length === 0 ? (
              <p className="text-sm text-muted">{t.noTransactions}</p>
            ) : (
              <table className="w-full text-sm">
                <thead>
                  <tr className="text-muted">
                    <th className="text-left font-normal py-2">{t.date}</th>
                    <th className="text-left font-normal py-2">{t.operation}</th>
                    <th className="text-right font-normal py-2">{t.creditsColumn}</th>
                    <th className="text-right font-normal py-2">{t.balanceColumn}</th>
                  </tr>
                </thead>
                <tbody>
                  {transactions.map((tx) => {
                    const cell = creditsCell(tx.amount ?? 0);
                    return (
                      <tr key={tx.id} className="border-t border-border">
                        <td className="py-2 text-muted">{formatTransactionDate(tx.created_at)}</td>
                        <td className="py-2">
                          <div>{transactionLabel(tx.kind)}</div>
                          {tx.note ? <div className="text-xs text-muted">{tx.note}</div> : null}
                        </td>
                        <td
                          className={cn(
                            'py-2 text-right font-medium',
                            cell.gain ? 'text-green-400' : 'text-red-400',
                          )}
                        >
                          <span className="inline-flex items-center gap-1">
                            {cell.gain ? <ArrowUpRight size={14} /> : <ArrowDownRight size={14} />}
                            {cell.text}
                          </span>
                        </td>
                        <td className="py-2 text-right">{formatRu(tx.balance_after ?? 0)}</td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            )}
          </div>
        </Dialog>
      )}
    </div>
  );
}
