import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../src/store/appStore';
import { reply } from '../src/testing/fakeService';
import { endPageTest, renderPage, startPageTest, where } from '../src/testing/page';
import { AppRoutes } from './AppRoutes';
import { WindowBoundary } from './ErrorBoundary';
import { ONBOARDING_CHECKED_KEY } from './Sidebar';

// The history screen stands in for any screen that fails while it draws, as long as `broken` is set.
const state = vi.hoisted(() => ({ broken: true }));
vi.mock('../history/HistoryPage', () => ({
  HistoryPage: () => {
    if (state.broken) throw new TypeError("Cannot read properties of undefined (reading 'map')");
    return <div>история на месте</div>;
  },
}));

const TITLE = 'На этой странице произошла ошибка';

// The screens these tests move to, loaded before any test: what is timed here is the notice, not a
// first compile of a screen's code.
beforeAll(async () => {
  await Promise.all([import('../chat/ChatPage'), import('../billing/BillingPage')]);
}, 30_000);

beforeEach(async () => {
  state.broken = true;
  const page = await startPageTest({ routes: { '/credits': reply({ balance: 42 }) } });
  page.bridge.handlers.bazis_status = () => ({ running: true, pid: 1, process_name: 'bazis.exe' });
  sessionStorage.setItem(ONBOARDING_CHECKED_KEY, '1');
  useAppStore.setState({ user: { id: 1, name: 'Анна' }, chats: [], activeChatId: null });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  window.addEventListener('error', expectedFault);
});

afterEach(() => {
  window.removeEventListener('error', expectedFault);
  return endPageTest();
});

// React reports a fault it recovered from by rendering again to the window; the fault is this test's own.
function expectedFault(event: ErrorEvent) {
  const text = String(event.error?.message ?? event.message);
  if (text.includes("reading 'map'") || text.includes('concurrent rendering')) event.preventDefault();
}

describe('a screen that fails to draw', () => {
  it('is replaced by a Russian notice beside a sidebar that keeps working', async () => {
    renderPage(<AppRoutes />, { at: '/history', routed: false });
    expect(await screen.findByText(TITLE)).toBeTruthy();
    expect(screen.getByText(/Экран не удалось показать/)).toBeTruthy();
    // The sidebar is still there and still polls.
    await waitFor(() => expect(screen.getByTestId('credit-balance').textContent).toBe('42'));
    expect(screen.getByTestId('bazis-indicator').textContent).toBe('Базис: запущен');
    // Its items lead to other screens, which draw as usual.
    await act(async () => void fireEvent.click(screen.getByRole('link', { name: 'Биллинг' })));
    await waitFor(() => expect(where()).toBe('/billing'));
    await waitFor(() => expect(screen.queryByText(TITLE)).toBeNull());
  });

  it('offers the way back to the chat, and a second try of the screen', async () => {
    renderPage(<AppRoutes />, { at: '/history', routed: false });
    await screen.findByText(TITLE);
    // Trying again draws the screen afresh; it fails again while the fault lasts.
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Открыть экран заново' })));
    expect(await screen.findByText(TITLE)).toBeTruthy();
    state.broken = false;
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Открыть экран заново' })));
    expect(await screen.findByText('история на месте')).toBeTruthy();

    state.broken = true;
    await act(async () => void fireEvent.click(screen.getByRole('link', { name: 'Генерация моделей' })));
    await act(async () => void fireEvent.click(screen.getByRole('link', { name: 'История' })));
    await screen.findByText(TITLE);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Вернуться в чат' })));
    await waitFor(() => expect(where()).toBe('/chat'));
    expect(await screen.findByTestId('chat-input')).toBeTruthy();
    expect(screen.queryByText(TITLE)).toBeNull();
  });

  it('outside any screen, the window shows a notice with a reload instead of going blank', () => {
    const Broken = () => {
      throw new Error('boom');
    };
    render(
      <WindowBoundary>
        <Broken />
      </WindowBoundary>,
    );
    expect(screen.getByText('В программе произошла ошибка')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Перезагрузить окно' })).toBeTruthy();
  });
});
