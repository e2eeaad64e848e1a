import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { AppRoutes } from '../app/AppRoutes';
import { currentAuthToken, loadAuthToken, TOKEN_NOT_REMOVED } from '../src/api/service';
import { useAppStore } from '../src/store/appStore';
import { removeFakeBridge, type FakeBridge } from '../src/testing/fakeBridge';
import { json, type ServiceRequest } from '../src/testing/fakeService';
import { endPageTest, renderPage, startPageTest, where, type PageTest } from '../src/testing/page';
import {
  LAUNCH_LINK_READ_KEY,
  addressToken,
  linkToken,
  normaliseAddress,
  resetLaunchLinkForTests,
} from './LoginScreen';

// ---- a controllable service: what the sidebar asks is answered, the rest waits for the test -------

let page: PageTest;
const sent = (path: string) => page.service.sent(path);

// Lets answers, store writes and renders settle.
const settle = () => new Promise((done) => setTimeout(done, 20));

async function answer(r: ServiceRequest, status: number, body: unknown) {
  await act(async () => {
    r.answer(status, body);
    await settle();
  });
}

// ---- the bridge's events --------------------------------------------------------------

let bridge: FakeBridge;
let callbacks: Map<number, (msg: unknown) => void>;
let subscriptions: Set<number>;
let listenGate: Promise<void>;

function installEvents() {
  bridge = page.bridge;
  callbacks = new Map();
  subscriptions = new Set();
  listenGate = Promise.resolve();
  let nextId = 1;
  bridge.transformCallback = (fn) => {
    const id = nextId++;
    callbacks.set(id, fn);
    return id;
  };
  // Only the link event's subscriptions count here (the signed-in screens listen to others).
  bridge.handlers['plugin:event|listen'] = async ({ event, handler }) => {
    await listenGate;
    if (event === 'deep-link') subscriptions.add(handler);
    return handler;
  };
  bridge.handlers['plugin:event|unlisten'] = ({ eventId }) => void subscriptions.delete(eventId);
  bridge.handlers['plugin:deep-link|get_current'] = () => null;
  bridge.handlers.bazis_status = () => ({ running: false, pid: null, process_name: null });
}

async function emitLink(payload: unknown) {
  await act(async () => {
    for (const id of subscriptions) callbacks.get(id)!({ event: 'deep-link', id, payload });
    await new Promise((done) => setTimeout(done, 0));
  });
}

async function show(path = '/') {
  window.history.replaceState(null, '', path);
  renderPage(<AppRoutes />, { at: path.split('?')[0], routed: false });
  await act(async () => {
    await new Promise((done) => setTimeout(done, 0));
  });
}

const errorLine = () => document.querySelector('p.text-red-400')?.textContent ?? null;
const field = () => screen.getByPlaceholderText('designer@example.ru') as HTMLInputElement;
const submit = () => screen.getByRole('button', { name: /Отправ/ }) as HTMLButtonElement;

beforeEach(async () => {
  resetLaunchLinkForTests();
  page = await startPageTest({
    token: '',
    routes: {
      '/credits': () => json({ balance: 5 }),
      '/standards': () => json({ onboarded: true, skipped: false }),
    },
    unrouted: 'hold',
  });
  installEvents();
  useAppStore.setState({ user: null, chats: [], activeChatId: null });
});

afterEach(() => {
  endPageTest();
  window.history.replaceState(null, '', '/');
});

// The chat that a sign-in lands on, loaded before any test: what is timed here is the sign-in.
beforeAll(async () => {
  await import('../chat/ChatPage');
}, 30_000);

// ---- pure rules ------------------------------------------------------------------------

describe('where a token comes from', () => {
  it.each<[string, unknown, string | null]>([
    ['zelk link', 'zelk://auth?token=abc', 'abc'],
    ['form-encoded', 'zelk://auth?token=a+b%2Fc', 'a b/c'],
    ['first of two', 'zelk://auth?token=one&token=two', 'one'],
    ['upper-case scheme', 'ZELK://auth?token=abc', 'abc'],
    ['web address with a token', 'https://example.ru/auth?token=abc', null],
    ['file path', '/home/a/file.txt', null],
    ['magic only', 'zelk://auth?magic=abc', null],
    ['empty token', 'zelk://auth?token=', null],
    ['not a URL', 'not a link', null],
    ['not text', 42, null],
  ])('an event payload: %s', (_name, payload, expected) => {
    expect(linkToken(payload)).toBe(expected);
  });

  it.each<[string, string | null]>([
    ['?token=t1&magic=m1', 't1'],
    ['?magic=m1&token=t1', 't1'],
    ['?token=&magic=m1', 'm1'],
    ['?magic=m1', 'm1'],
    ['?token=t1&token=t2', 't1'],
    ['?token=&magic=', null],
    ['', null],
  ])('the page address %s', (search, expected) => {
    expect(addressToken(search)).toBe(expected);
  });

  it.each([
    ['  Designer@Example.RU ', 'designer@example.ru'],
    ['ИВАН@ПОЧТА.РФ', 'иван@почта.рф'],
    ['ΟΔΥΣΣΕΥΣ@Example.gr', 'οδυσσευς@example.gr'],
    ['Straße@ÄÖÜ.de', 'straße@äöü.de'],
    ['\u00a0a@b.c\t', 'a@b.c'],
  ])('the address %j is sent as %j', (typed, expected) => {
    expect(normaliseAddress(typed)).toBe(expected);
  });
});

// ---- the form -------------------------------------------------------------------------

describe('the form', () => {
  it('the button is disabled without "@" and while a request is under way; two presses send once', async () => {
    await show();
    expect(document.activeElement).toBe(field());
    fireEvent.change(field(), { target: { value: 'designer' } });
    expect(submit().disabled).toBe(true);
    fireEvent.submit(field().form!);
    expect(sent('/auth/request')).toHaveLength(0);

    fireEvent.change(field(), { target: { value: 'Designer@Example.RU' } });
    expect(submit().disabled).toBe(false);
    fireEvent.click(submit());
    fireEvent.click(submit());
    fireEvent.submit(field().form!);
    expect(sent('/auth/request')).toHaveLength(1);
    expect(sent('/auth/request')[0].body).toEqual({ email: 'designer@example.ru' });
    expect(submit().disabled).toBe(true);
    expect(submit().textContent).toBe('Отправляем…');

    await answer(sent('/auth/request')[0], 200, { ok: true });
    expect(screen.getByText('Проверьте почту')).toBeTruthy();
    // The sent view shows the address as typed, capitals and all.
    expect(document.querySelector('.font-mono')!.textContent).toBe('Designer@Example.RU');

    // "Отправить ещё раз" sends nothing and brings the form back, filled in and focused.
    fireEvent.click(screen.getByText('Отправить ещё раз'));
    expect(sent('/auth/request')).toHaveLength(1);
    expect(field().value).toBe('Designer@Example.RU');
    expect(document.activeElement).toBe(field());
  });

  it.each<[string, number, unknown, string | null]>([
    ['the service error text', 400, { error: 'Некорректный email' }, 'Некорректный email'],
    ['a failure with no text of its own in Russian', 500, { error: '' }, 'Сервис ответил ошибкой (HTTP 500).'],
    ['an error that is not text in Russian', 400, { error: { field: 'email' } }, 'Сервис ответил ошибкой (HTTP 400).'],
  ])('a failed request shows %s and keeps the form', async (_name, status, body, shown) => {
    await show();
    fireEvent.change(field(), { target: { value: 'a@b.ru' } });
    fireEvent.click(submit());
    await answer(sent('/auth/request')[0], status, body);
    expect(errorLine()).toBe(shown);
    expect(screen.getByText('Войдите по email')).toBeTruthy();
    expect(submit().disabled).toBe(false);
  });
});

// ---- verification and resumption -------------------------------------------------------

describe('signing in', () => {
  it.each([
    ['/?token=t1&magic=m1', 't1'],
    ['/?token=&magic=m1', 'm1'],
  ])('the page address %s verifies %s and goes to /chat', async (path, token) => {
    await show(path);
    expect(screen.getByText('Входим в аккаунт…')).toBeTruthy();
    const [verify] = sent('/auth/verify');
    expect(verify.body).toEqual({ token, deviceId: localStorage.getItem('zelk_device_id') });
    await answer(verify, 200, { sessionToken: 'ses-1', user: { id: 1, name: 'Анна' } });
    expect(useAppStore.getState().user).toEqual({ id: 1, name: 'Анна' });
    await waitFor(() => expect(where()).toBe('/chat'));
    expect(bridge.secrets.get('zelk_token')).toBe('ses-1');
  });

  it('a refused link shows its error on the form; typing keeps it, the next verification clears it', async () => {
    await show('/?token=old');
    await answer(sent('/auth/verify')[0], 401, {});
    expect(errorLine()).toBe('HTTP 401');
    fireEvent.change(field(), { target: { value: 'x' } });
    expect(errorLine()).toBe('HTTP 401');
    expect(document.activeElement).toBe(field());
    await emitLink('zelk://auth?token=new');
    expect(errorLine()).toBeNull();
    expect(screen.getByText('Проверяем ссылку…')).toBeTruthy();
  });

  it.each<[string, number | null, boolean]>([
    ['refused with 401', 401, false],
    ['refused with 403', 403, false],
    ['a server failure', 500, true],
    ['no network', null, true],
  ])('a resumption %s: the form stays, no error; token kept: %s', async (_name, status, kept) => {
    bridge.secrets.set('zelk_token', 'stored');
    await show();
    const [me] = sent('/me');
    expect(me.headers.get('authorization')).toBe('Bearer stored');
    if (status === null) {
      await act(async () => {
        me.fail();
        await new Promise((done) => setTimeout(done, 0));
      });
    } else {
      await answer(me, status, { error: 'Сессия недействительна' });
    }
    expect(useAppStore.getState().user).toBeNull();
    expect(errorLine()).toBeNull();
    expect(submit()).toBeTruthy();
    expect(bridge.secrets.get('zelk_token')).toBe(kept ? 'stored' : undefined);
  });

  it.each([
    ['/settings', '/settings'],
    ['/', '/chat'],
    ['/index.html', '/chat'],
  ])('a resumption at %s that succeeds signs in while the form was usable meanwhile, then shows %s', async (at, shown) => {
    bridge.secrets.set('zelk_token', 'stored');
    await show(at);
    fireEvent.change(field(), { target: { value: 'typing@meanwhile.ru' } });
    await answer(sent('/me')[0], 200, { user: { id: 7, name: 'Старый' } });
    expect(useAppStore.getState().user?.name).toBe('Старый');
    await waitFor(() => expect(where()).toBe(shown));
  });

  it.each<[string, number, unknown]>([
    ['fails', 401, { error: 'expired' }],
    ['succeeds', 200, { user: { id: 1, name: 'Старый' } }],
  ])('a resumption that %s after a sign-in by link changes nothing', async (_name, status, body) => {
    bridge.secrets.set('zelk_token', 'stored');
    await show();
    await emitLink('zelk://auth?token=link');
    await answer(sent('/auth/verify')[0], 200, { sessionToken: 'ses-new', user: { id: 2, name: 'Новый' } });
    await answer(sent('/me')[0], status, body);
    expect(useAppStore.getState().user?.name).toBe('Новый');
    expect(bridge.secrets.get('zelk_token')).toBe('ses-new');
    expect(currentAuthToken()).toBe('ses-new');
  });

  it('a link delivered twice verifies twice; a refusal after the success shows nothing', async () => {
    await show();
    await emitLink('zelk://auth?token=abc');
    await emitLink('zelk://auth?token=abc');
    const [first, second] = sent('/auth/verify');
    expect([first.body.token, second.body.token]).toEqual(['abc', 'abc']);
    await answer(first, 200, { sessionToken: 'ses-1', user: { id: 1, name: 'Анна' } });
    await waitFor(() => expect(where()).toBe('/chat'));
    await answer(second, 401, { error: 'Ссылка недействительна или истекла' });
    expect(useAppStore.getState().user?.name).toBe('Анна');
    expect(screen.queryByText('Ссылка недействительна или истекла')).toBeNull();
  });

  it('the same link answered twice with success signs in once, as the same user', async () => {
    await show();
    await emitLink('zelk://auth?token=abc');
    await emitLink('zelk://auth?token=abc');
    const [first, second] = sent('/auth/verify');
    await answer(first, 200, { sessionToken: 'ses-1', user: { id: 1, name: 'Анна' } });
    await answer(second, 200, { sessionToken: 'ses-2', user: { id: 1, name: 'Анна' } });
    expect(useAppStore.getState().user).toEqual({ id: 1, name: 'Анна' });
    await waitFor(() => expect(where()).toBe('/chat'));
    expect(screen.getByRole('navigation')).toBeTruthy();
  });

  it.each([
    ['a web address', 'https://example.ru/?token=abc'],
    ['magic only', 'zelk://auth?magic=abc'],
    ['an empty token', 'zelk://auth?token='],
    ['not a URL', 'abc'],
  ])('an event with %s starts nothing', async (_name, payload) => {
    await show();
    await emitLink(payload);
    expect(sent('/auth/verify')).toHaveLength(0);
    expect(screen.getByText('Войдите по email')).toBeTruthy();
  });
});

// ---- the link subscription and the launch link -----------------------------------------

describe('the link subscription', () => {
  it('one per showing, removed at sign-in; events while signed in start nothing', async () => {
    await show();
    expect(subscriptions.size).toBe(1);
    await emitLink('zelk://auth?token=abc');
    await answer(sent('/auth/verify')[0], 200, { sessionToken: 'ses-1', user: { id: 1, name: 'Анна' } });
    await waitFor(() => expect(subscriptions.size).toBe(0));

    // Sign out and in again: again exactly one subscription.
    await act(async () => {
      fireEvent.click(screen.getByText('Выйти'));
      await new Promise((done) => setTimeout(done, 0));
    });
    expect(subscriptions.size).toBe(1);
    await emitLink('zelk://auth?token=def');
    expect(sent('/auth/verify')).toHaveLength(2);
  });

  it('a subscription completing after the screen ended is removed at once and hears nothing', async () => {
    let open!: () => void;
    listenGate = new Promise((done) => (open = done));
    await show('/?token=abc');
    await answer(sent('/auth/verify')[0], 200, { sessionToken: 'ses-1', user: { id: 1, name: 'Анна' } });
    expect(useAppStore.getState().user).not.toBeNull();
    await act(async () => {
      open();
      await new Promise((done) => setTimeout(done, 0));
    });
    expect(subscriptions.size).toBe(0);
    const unlistened = bridge.calls.filter((c) => c.cmd === 'plugin:event|unlisten');
    expect(unlistened.filter((c) => (c.args as { event: string }).event === 'deep-link')).toHaveLength(1);
  });

  it('the link that started the program is verified once per run', async () => {
    bridge.handlers['plugin:deep-link|get_current'] = () => ['zelk://auth?token=launch'];
    await show();
    const [verify] = sent('/auth/verify');
    expect(verify.body.token).toBe('launch');
    await answer(verify, 200, { sessionToken: 'ses-1', user: { id: 1, name: 'Анна' } });
    expect(sessionStorage.getItem(LAUNCH_LINK_READ_KEY)).toBe('1');

    await act(async () => {
      fireEvent.click(screen.getByText('Выйти'));
      await new Promise((done) => setTimeout(done, 0));
    });
    expect(screen.getByText('Войдите по email')).toBeTruthy();
    expect(sent('/auth/verify')).toHaveLength(1);
    expect(bridge.calls.filter((c) => c.cmd === 'plugin:deep-link|get_current')).toHaveLength(1);
  });

  it('outside the program: no subscription, the address token still works', async () => {
    removeFakeBridge();
    await show('/?magic=m1');
    expect(sent('/auth/verify')[0].body.token).toBe('m1');
  });
});

// ---- sign-out --------------------------------------------------------------------------

describe('sign-out', () => {
  it('when the keyring cannot remove the token, it is forgotten for the run and the user is told', async () => {
    bridge.secrets.set('zelk_token', 'stored');
    await show();
    await answer(sent('/me')[0], 200, { user: { id: 1, name: 'Анна' } });
    bridge.handlers['plugin:secret-store|remove'] = () => {
      throw 'Secret Service: locked';
    };
    await act(async () => {
      fireEvent.click(screen.getByText('Выйти'));
      await new Promise((done) => setTimeout(done, 0));
    });
    expect(useAppStore.getState().user).toBeNull();
    expect(sent('/me')).toHaveLength(1);
    expect(await loadAuthToken()).toBe('');
    expect(page.boxes).toEqual([TOKEN_NOT_REMOVED]);
    expect(screen.getByText('Войдите по email')).toBeTruthy();
  });
});
