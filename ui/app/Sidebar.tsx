import { useEffect, useState } from 'react';
import { Link, NavLink, useLocation, useNavigate } from 'react-router';
import {
  Calculator,
  Cpu,
  FileText,
  LogOut,
  MessageSquare,
  Plus,
  RotateCcwClock,
  Settings,
  Shield,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import { cn } from '../src/cn';
import { useAppStore } from '../src/store/appStore';
import { billingApi, serviceApi, setAuthToken } from '../src/api/service';
import { bazisCommands } from '../src/api/native';
import { sidebarTexts as t } from './texts';

export const CREDIT_POLL_MS = 15_000;
export const BAZIS_POLL_MS = 5_000;
/** How long a request the user did not ask for may wait for its answer. */
export const BACKGROUND_TIMEOUT_MS = 10_000;
export const ONBOARDING_CHECKED_KEY = 'zelk_onboarding_checked';

const NAV_ITEMS: { label: string; to: string; icon: LucideIcon }[] = [
  { label: t.nav.chat, to: '/chat', icon: MessageSquare },
  { label: t.nav.boq, to: '/boq', icon: Calculator },
  { label: t.nav.drawings, to: '/drawings', icon: FileText },
  { label: t.nav.history, to: '/history', icon: RotateCcwClock },
  { label: t.nav.standards, to: '/standards', icon: Shield },
  { label: t.nav.settings, to: '/settings', icon: Settings },
  { label: t.nav.billing, to: '/billing', icon: Wallet },
];

const balanceFormat = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 3 });

function onboardingChecked(): boolean {
  try {
    return Boolean(sessionStorage.getItem(ONBOARDING_CHECKED_KEY));
  } catch {
    return false;
  }
}

function markOnboardingChecked(): void {
  try {
    sessionStorage.setItem(ONBOARDING_CHECKED_KEY, '1');
  } catch {
    // without session storage the check may run again at the next sign-in
  }
}

export function Sidebar() {
  const user = useAppStore((s) => s.user);
  const isBazisRunning = useAppStore((s) => s.isBazisRunning);
  const setBazisRunning = useAppStore((s) => s.setBazisRunning);
  const setUser = useAppStore((s) => s.setUser);
  const createChat = useAppStore((s) => s.createChat);
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const [balance, setBalance] = useState<number | null>(null);

  // Credit poll: restarts on every change of screen or user. A run ends by cancelling its request
  // still on the way, and a tick waits while the last one is unanswered: an unanswering service
  // must not take the web view's few connections from the user's own requests.
  useEffect(() => {
    if (!user) return;
    const run = new AbortController();
    let waiting = false;
    const tick = () => {
      if (waiting) return;
      waiting = true;
      billingApi
        .getCredits({ signal: run.signal, timeoutMs: BACKGROUND_TIMEOUT_MS })
        .then((info) => {
          if (!run.signal.aborted) setBalance(info.balance);
        })
        .catch(() => undefined)
        .finally(() => {
          waiting = false;
        });
    };
    tick();
    const timer = window.setInterval(tick, CREDIT_POLL_MS);
    return () => {
      run.abort();
      window.clearInterval(timer);
    };
  }, [pathname, user]);

  // Bazis poll: lives as long as the sidebar; a failed call keeps the last state.
  useEffect(() => {
    let current = true;
    const tick = () => {
      bazisCommands
        .status()
        .then((status) => {
          if (current) setBazisRunning(Boolean(status?.running));
        })
        .catch(() => undefined);
    };
    tick();
    const timer = window.setInterval(tick, BAZIS_POLL_MS);
    return () => {
      current = false;
      window.clearInterval(timer);
    };
  }, [setBazisRunning]);

  // Onboarding check: at most once per run of the program, on sign-in only.
  useEffect(() => {
    if (!user || pathname === '/onboarding' || onboardingChecked()) return;
    serviceApi
      .getStandards({ timeoutMs: BACKGROUND_TIMEOUT_MS })
      .then((status) => {
        markOnboardingChecked();
        if (status.onboarded !== true && status.skipped !== true) navigate('/onboarding');
      })
      .catch(() => markOnboardingChecked());
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a change of screen alone must not run it
  }, [user]);

  const onNewModel = () => {
    createChat();
    if (pathname !== '/chat') navigate('/chat');
  };

  const onSignOut = () => {
    // The store keeps removals in call order, so the next sign-in screen finds no token.
    void setAuthToken('');
    setUser(null);
  };

  return (
    <aside className="w-56 shrink-0 h-full bg-panel border-r border-border flex flex-col">
      <div className="px-4 py-4 border-b border-border flex items-center gap-2">
        <img src="/logo-morvex-icon.png" alt={t.logoAlt} className="w-8 h-8" />
        <span className="font-bold text-base tracking-tight">{t.product}</span>
      </div>

      <div className="p-3">
        <button type="button" className="btn btn-primary w-full" onClick={onNewModel}>
          <Plus size={14} /> {t.newModel}
        </button>
      </div>

      <nav className="flex-1 overflow-y-auto px-3 pb-3 space-y-1">
        {NAV_ITEMS.map(({ label, to, icon: Icon }) => (
          <NavLink
            key={to}
            to={to}
            className={({ isActive }) =>
              cn(
                'flex items-center gap-3 px-3 py-2 rounded-md text-sm transition-colors',
                isActive ? 'bg-accent/10 text-accent' : 'text-fg/80 hover:bg-border/30',
              )
            }
          >
            <Icon size={16} />
            {label}
          </NavLink>
        ))}
      </nav>

      <div className="p-3 border-t border-border space-y-2">
        <div
          className={cn('flex items-center gap-2 text-xs', isBazisRunning ? 'text-accent' : 'text-muted')}
          data-testid="bazis-indicator"
        >
          <Cpu size={14} />
          <span>
            {t.bazisLabel}
            {isBazisRunning ? t.bazisRunning : t.bazisNotFound}
          </span>
        </div>

        <Link to="/billing" className="card p-2 text-xs hover:bg-border/20 transition-colors block">
          <div className="font-medium truncate">{user?.name ?? ''}</div>
          <div className="flex items-center justify-between mt-1">
            <span className="text-muted">{t.credits}</span>
            <span className="font-semibold text-accent" data-testid="credit-balance">
              {balance === null ? t.balancePending : balanceFormat.format(balance)}
            </span>
          </div>
        </Link>

        <button type="button" className="btn w-full text-xs" onClick={onSignOut}>
          <LogOut size={14} /> {t.signOut}
        </button>
      </div>
    </aside>
  );
}
