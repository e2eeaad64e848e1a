import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../src/store/appStore';
import { json } from '../src/testing/fakeService';
import { endPageTest, renderPage, startPageTest, where, type PageTest } from '../src/testing/page';
import { AppRoutes } from './AppRoutes';
import { ONBOARDING_CHECKED_KEY } from './Sidebar';

let page: PageTest;
let standards: unknown;
let credits: unknown;

const renderAt = (path: string) => renderPage(<AppRoutes />, { at: path, routed: false });

beforeEach(async () => {
  standards = { onboarded: true, skipped: false };
  credits = { balance: 0 };
  page = await startPageTest({
    routes: { '/standards': () => json(standards), '/credits': () => json(credits) },
  });
  page.bridge.handlers.bazis_status = () => ({ running: true, pid: 1, process_name: 'bazis.exe' });
  useAppStore.setState({ user: { id: 1, name: 'Иван Петров' }, chats: [], activeChatId: null, isBazisRunning: false });
});

afterEach(endPageTest);

// The screens these tests land on, loaded before any test: what is timed here is the routing, not a
// first compile of a screen's code.
beforeAll(async () => {
  await Promise.all([
    import('../chat/ChatPage'),
    import('../history/HistoryPage'),
    import('../onboarding/OnboardingPage'),
    import('../billing/BillingPage'),
  ]);
}, 30_000);

describe('route table', () => {
  it.each([
    ['/', '/chat'],
    ['/index.html', '/chat'],
    ['/nowhere?x=1#frag', '/chat'],
    ['/CHAT/', '/CHAT/'],
    ['/history', '/history'],
  ])('signed in at %s shows %s', async (path, expected) => {
    renderAt(path);
    await waitFor(() => expect(where()).toBe(expected));
  });

  it('signed out: only the sign-in screen, the address stays', async () => {
    useAppStore.setState({ user: null });
    page.bridge.secrets.clear();
    renderAt('/settings');
    expect(screen.queryByRole('navigation')).toBeNull();
    expect(screen.getByText('Войдите по email')).toBeTruthy();
    expect(where()).toBe('/settings');
  });
});

describe('sidebar', () => {
  it.each([
    [0, '0'],
    [1234567, '1\u00a0234\u00a0567'],
    [12.5, '12,5'],
  ])('a balance of %s shows as %s', async (balance, text) => {
    credits = { balance };
    renderAt('/chat');
    await waitFor(() => expect(screen.getByTestId('credit-balance').textContent).toBe(text));
  });

  it('shows "…" while no balance is accepted and the Bazis state once answered', async () => {
    credits = { balance: 'lots' };
    renderAt('/chat');
    await waitFor(() => expect(screen.getByTestId('bazis-indicator').textContent).toBe('Базис: запущен'));
    expect(screen.getByTestId('credit-balance').textContent).toBe('…');
  });

  it.each([
    ['neither onboarded nor skipped', { onboarded: false, skipped: false }, '/onboarding'],
    ['onboarded', { onboarded: true, skipped: false }, '/chat'],
    ['skipped', { onboarded: false, skipped: true }, '/chat'],
    ['a JSON null answer', null, '/chat'],
  ])('onboarding check: %s', async (_name, answer, expected) => {
    standards = answer;
    renderAt('/chat');
    await waitFor(() => expect(sessionStorage.getItem(ONBOARDING_CHECKED_KEY)).toBe('1'));
    await waitFor(() => expect(where()).toBe(expected));
  });

  it('onboarding check runs once per session, not on /onboarding', async () => {
    sessionStorage.setItem(ONBOARDING_CHECKED_KEY, '1');
    renderAt('/chat');
    await waitFor(() => expect(page.service.requests.length).toBeGreaterThan(0));
    cleanup();
    sessionStorage.clear();
    // The onboarding screen asks the service itself unless told to show; only the sidebar's ask counts here.
    localStorage.setItem('force_onboarding', '1');
    renderAt('/onboarding');
    await waitFor(() => expect(screen.getByTestId('credit-balance').textContent).toBe('0'));
    expect(page.service.sent('/standards')).toEqual([]);
  });

  it.each([
    ['/chat', '/chat'],
    ['/history', '/chat'],
  ])('new model on %s adds an active chat and lands on %s', async (path, expected) => {
    // An active chat already, so the chat page itself makes none when it shows.
    const existing = useAppStore.getState().createChat();
    renderAt(path);
    fireEvent.click(screen.getByRole('button', { name: 'Новая модель' }));
    const { chats, activeChatId } = useAppStore.getState();
    expect(chats).toHaveLength(2);
    expect(activeChatId).toBe(chats[0].id);
    expect(activeChatId).not.toBe(existing);
    await waitFor(() => expect(where()).toBe(expected));
  });

  it('only the item of the current path is active, the card has no active look', async () => {
    renderAt('/billing');
    const active = screen.getAllByRole('link').filter((a) => a.getAttribute('aria-current') === 'page');
    expect(active.map((a) => a.textContent)).toEqual(['Биллинг']);
  });

  it('sign-out forgets the token and the user, then polls stop', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      renderAt('/chat');
      await waitFor(() => expect(screen.getByTestId('credit-balance').textContent).toBe('0'));
      fireEvent.click(screen.getByRole('button', { name: 'Выйти' }));
      await waitFor(() => expect(page.bridge.secrets.has('zelk_token')).toBe(false));
      expect(useAppStore.getState().user).toBeNull();
      expect(screen.queryByRole('navigation')).toBeNull();
      const bazisCalls = page.bridge.calls.filter((c) => c.cmd === 'bazis_status').length;
      const creditCalls = page.service.sent('/credits').length;
      await act(async () => {
        await vi.advanceTimersByTimeAsync(31_000);
      });
      expect(page.bridge.calls.filter((c) => c.cmd === 'bazis_status').length).toBe(bazisCalls);
      expect(page.service.sent('/credits').length).toBe(creditCalls);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a credit request that gets no answer never piles up: one at a time, cancelled by a change of screen, ended after a while', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      page.service.routes['/credits'] = () => new Promise<Response>(() => undefined);
      renderAt('/chat');
      const credits = () => page.service.sent('/credits');
      const open = () => credits().filter((r) => !r.aborted);
      await waitFor(() => expect(credits()).toHaveLength(1));

      // Moving between screens cancels the request of the screen left behind.
      for (const name of ['История', 'Настройки', 'Генерация моделей', 'История', 'Стандарты', 'Генерация моделей', 'Настройки']) {
        fireEvent.click(screen.getByRole('link', { name }));
        await waitFor(() => expect(open()).toHaveLength(1));
      }
      expect(credits()).toHaveLength(8);

      // Within one screen a tick does not add a request while the last one is unanswered ...
      await act(async () => {
        await vi.advanceTimersByTimeAsync(9_000);
      });
      expect(credits()).toHaveLength(8);
      // ... which is ended once it has waited long enough, so the next tick asks afresh.
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1_500);
      });
      expect(open()).toHaveLength(0);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(5_000);
      });
      expect(credits()).toHaveLength(9);
      expect(open()).toHaveLength(1);
      expect(screen.getByTestId('credit-balance').textContent).toBe('…');
    } finally {
      vi.useRealTimers();
    }
  });
});
