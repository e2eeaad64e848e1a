import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import {
  authorizedFetch,
  billingApi,
  currentAuthToken,
  failureStatus,
  getDeviceId,
  KEYRING_UNAVAILABLE,
  loadAuthToken,
  serviceApi,
  serviceJson,
  setAuthToken,
  TOKEN_NOT_REMOVED,
} from './service';

const BASE = 'http://service.test';

type Reply = { status?: number; statusText?: string; body?: string };
let fetchMock: ReturnType<typeof vi.fn>;
let bridge: FakeBridge;

function reply({ status = 200, statusText = '', body = '{}' }: Reply): Response {
  return new Response(status === 204 ? null : body, { status, statusText });
}

function answerWith(r: Reply) {
  fetchMock.mockImplementation(async () => reply(r));
}

function sent(i = 0): { url: string; init: RequestInit | undefined; headers: Headers } {
  const [url, init] = fetchMock.mock.calls[i] as [string, RequestInit | undefined];
  return { url, init, headers: new Headers(init?.headers) };
}

beforeEach(async () => {
  localStorage.clear();
  bridge = installFakeBridge({ serviceUrl: `${BASE}/` });
  fetchMock = vi.fn();
  vi.stubGlobal('fetch', fetchMock);
  await setAuthToken('');
});

afterEach(() => {
  vi.unstubAllGlobals();
  removeFakeBridge();
});

describe('the service error rule', () => {
  it.each<[string, Reply, string]>([
    ['a JSON error text', { status: 400, statusText: 'Bad Request', body: '{"error":"Почта не найдена"}' }, 'Почта не найдена'],
    ['JSON without error', { status: 502, statusText: 'Bad Gateway', body: '{"message":"x"}' }, 'HTTP 502'],
    ['a null error', { status: 500, statusText: 'Internal', body: '{"error":null}' }, 'HTTP 500'],
    ['a JSON list', { status: 409, statusText: 'Conflict', body: '["error"]' }, 'HTTP 409'],
    ['JSON null', { status: 418, statusText: 'Teapot', body: 'null' }, 'HTTP 418'],
    ['an HTML body', { status: 503, statusText: 'Service Unavailable', body: '<html>down</html>' }, 'Service Unavailable'],
    // Where the rule leaves nothing readable, the client says it in its own words.
    ['an empty body and no status text', { status: 500, statusText: '', body: '' }, 'Сервис ответил ошибкой (HTTP 500).'],
    ['an HTML body and no status text', { status: 502, statusText: '', body: '<html>' }, 'Сервис ответил ошибкой (HTTP 502).'],
    ['an error that is an object', { status: 400, statusText: 'Bad', body: '{"error":{"code":7}}' }, 'Сервис ответил ошибкой (HTTP 400).'],
    ['an empty error text', { status: 409, statusText: 'Conflict', body: '{"error":""}' }, 'Сервис ответил ошибкой (HTTP 409).'],
    ['an error that is a number', { status: 422, statusText: 'x', body: '{"error":5}' }, 'Сервис ответил ошибкой (HTTP 422).'],
    ['a failure body beyond its limit', { status: 500, statusText: '', body: `{"error":"${'x'.repeat(70_000)}"}` }, 'Сервис ответил ошибкой (HTTP 500).'],
  ])('%s', async (_name, r, message) => {
    answerWith(r);
    await expect(serviceJson('/me')).rejects.toThrow(new Error(message));
  });

  it.each([
    ['plain text', 'plain'],
    ['a cut answer', '{"user":{"id":1,'],
    ['an HTML page', '<!doctype html><p>'],
    ['nothing', ''],
  ])('a success that is %s fails with a text of ours, not the parser message', async (_name, body) => {
    answerWith({ body });
    await expect(serviceApi.me()).rejects.toThrow(new Error('Сервис прислал ответ, который не удалось прочитать.'));
  });

  it.each([
    ['serviceApi', () => serviceApi.generate({ text: 'шкаф' })],
    ['billingApi', () => billingApi.getCredits()],
    ['the plain /plans request', () => billingApi.getPlans()],
  ])('%s: a service that cannot be reached fails in Russian, not with the web view\'s "Load failed"', async (_n, call) => {
    await setAuthToken('tok');
    fetchMock.mockRejectedValue(new TypeError('Load failed'));
    await expect(call()).rejects.toThrow(
      new Error('Нет связи с сервисом. Проверьте подключение к интернету и попробуйте ещё раз.'),
    );
  });
});

describe('answers beyond a sane size', () => {
  const big = (bytes: number) => `{"items":[],"pad":"${'x'.repeat(bytes)}"}`;

  // A body that arrives in pieces with no stated length, as a streamed answer does; counts what was pulled.
  function streamed(text: string, piece = 64 * 1024) {
    const bytes = new TextEncoder().encode(text);
    const state = { pulled: 0, cancelled: false };
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        if (state.pulled >= bytes.length) return controller.close();
        controller.enqueue(bytes.slice(state.pulled, state.pulled + piece));
        state.pulled += piece;
      },
      cancel() {
        state.cancelled = true;
      },
    });
    return { response: new Response(body, { status: 200 }), state };
  }

  it.each<[string, () => Promise<unknown>, number]>([
    ['/plans', () => billingApi.getPlans(), 4 * 1024 * 1024],
    ['/credits/transactions', () => billingApi.getTransactions(), 4 * 1024 * 1024],
    ['/standards', () => serviceApi.getStandards(), 1024 * 1024],
    ['/generate', () => serviceApi.generate({ text: 'шкаф' }), 16 * 1024 * 1024],
  ])('%s: refused by its stated length, and as it streams in', async (_name, call, limit) => {
    await setAuthToken('tok');
    const limitText = limit >= 1024 * 1024 ? `${limit / 1024 / 1024} МБ` : `${limit / 1024} КБ`;
    const refused = new Error(`Ответ сервиса слишком большой (больше ${limitText}), он не принят.`);

    fetchMock.mockImplementation(async () => new Response(big(limit), { headers: { 'content-length': String(limit + 20) } }));
    await expect(call()).rejects.toThrow(refused);

    const { response, state } = streamed(big(50 * 1024 * 1024));
    fetchMock.mockImplementation(async () => response);
    await expect(call()).rejects.toThrow(refused);
    // Reading stopped at the limit (a piece queued ahead aside): the rest of the 50 MB was never taken in.
    expect(state.cancelled).toBe(true);
    expect(state.pulled).toBeLessThanOrEqual(limit + 2 * 64 * 1024);

    // An answer just under its limit is read as usual.
    fetchMock.mockImplementation(async () => streamed(big(limit - 1024)).response);
    await expect(call()).resolves.toBeDefined();
  });
});

describe('background requests', () => {
  // A service that never answers; the signal the request was sent with.
  function neverAnswering(): { signal: () => AbortSignal | undefined } {
    let seen: AbortSignal | undefined;
    fetchMock.mockImplementation(
      (_url: string, init: RequestInit) =>
        new Promise((_ok, fail) => {
          seen = init.signal ?? undefined;
          seen?.addEventListener('abort', () => fail(new DOMException('aborted', 'AbortError')));
        }),
    );
    return { signal: () => seen };
  }

  it('a cancelled request fails with the cancellation, which callers drop', async () => {
    await setAuthToken('tok');
    const sent = neverAnswering();
    const run = new AbortController();
    const asked = billingApi.getCredits({ signal: run.signal }).catch((e: unknown) => e);
    await vi.waitFor(() => expect(sent.signal()).toBeDefined());
    run.abort();
    expect(((await asked) as Error).name).toBe('AbortError');
    expect(sent.signal()?.aborted).toBe(true);
  });

  it('one that gets no answer in time is ended, and fails with a text', async () => {
    vi.useFakeTimers();
    try {
      const sent = neverAnswering();
      const asked = serviceApi.getStandards({ timeoutMs: 10_000 }).catch((e: unknown) => e);
      await vi.advanceTimersByTimeAsync(9_999);
      expect(sent.signal()?.aborted).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(sent.signal()?.aborted).toBe(true);
      expect(await asked).toEqual(new Error('Сервис не ответил вовремя. Попробуйте ещё раз.'));
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('headers', () => {
  it.each<[string, string, Record<string, string> | undefined, Record<string, string | null>]>([
    ['no token: default content type, no authorization', '', undefined, { 'content-type': 'application/json', authorization: null }],
    ['a caller content type wins over the default', '', { 'Content-Type': 'text/plain' }, { 'content-type': 'text/plain' }],
    ['the token replaces a caller authorization', 'tok', { Authorization: 'Basic x' }, { authorization: 'Bearer tok' }],
  ])('serviceJson: %s', async (_name, token, headers, expected) => {
    if (token) await setAuthToken(token);
    answerWith({ body: '{}' });
    await serviceJson('/generations', { headers });
    const { url, headers: h } = sent();
    expect(url).toBe(`${BASE}/generations`);
    for (const [name, value] of Object.entries(expected)) expect(h.get(name)).toBe(value);
  });

  it('authorizedFetch: token and content type always replace the caller values, whatever the status', async () => {
    await setAuthToken('stored');
    answerWith({ status: 500, body: 'nope' });
    const res = await authorizedFetch('/credits', {
      headers: { 'content-type': 'text/plain', authorization: 'Bearer other', 'x-extra': '1' },
    });
    expect(res.status).toBe(500);
    const { headers: h } = sent();
    expect(h.get('content-type')).toBe('application/json');
    expect(h.get('authorization')).toBe('Bearer stored');
    expect(h.get('x-extra')).toBe('1');
  });

  it('authorizedFetch without a stored token fails with "Не авторизован" and sends nothing', async () => {
    await expect(billingApi.getCredits()).rejects.toThrow(new Error('Не авторизован'));
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('authorizedFetch reads the store again, so a token removed elsewhere is gone', async () => {
    await setAuthToken('a');
    bridge.secrets.clear();
    await expect(authorizedFetch('/credits')).rejects.toThrow('Не авторизован');
  });

  it('/plans is a plain request without token or headers', async () => {
    await setAuthToken('tok');
    answerWith({ body: '{"items":[{"id":"free"}]}' });
    expect(await billingApi.getPlans()).toMatchObject([{ id: 'free' }]);
    expect(fetchMock.mock.calls[0]).toEqual([`${BASE}/plans`]);
  });

  it('transcribeAudio sends the raw recording with its type, or audio/webm', async () => {
    await setAuthToken('tok');
    answerWith({ body: '{"text":"привет"}' });
    const blob = new Blob([new Uint8Array([1, 2, 3])]);
    expect(await serviceApi.transcribeAudio(blob)).toEqual({ text: 'привет' });
    const { init, headers } = sent();
    expect(init?.body).toBe(blob);
    expect(headers.get('content-type')).toBe('audio/webm');
    expect(headers.get('authorization')).toBe('Bearer tok');
  });

  it('transcribeAudio: a text of another type is none; an answer that is no record fails with a text', async () => {
    await setAuthToken('tok');
    answerWith({ body: '{"text":{"ru":"привет"}}' });
    expect(await serviceApi.transcribeAudio(new Blob([]))).toEqual({ text: '' });
    answerWith({ body: '["привет"]' });
    await expect(serviceApi.transcribeAudio(new Blob([]))).rejects.toThrow(
      new Error('Сервис прислал ответ, который не удалось прочитать.'),
    );
  });
});

describe('service methods', () => {
  it.each<[string, () => Promise<unknown>, string, string, unknown]>([
    ['generate without an image', () => serviceApi.generate({ text: 'шкаф' }), 'POST', '/generate', { text: 'шкаф' }],
    ['generate with an image and no text', () => serviceApi.generate({ text: '', imageBase64: 'AAA' }), 'POST', '/generate', { text: '', imageBase64: 'AAA' }],
    ['requestLink', () => serviceApi.requestLink('a@b.ru'), 'POST', '/auth/request', { email: 'a@b.ru' }],
    ['skipOnboarding', () => serviceApi.skipOnboarding(), 'POST', '/standards/skip', undefined],
    ['updateStandards', () => serviceApi.updateStandards('ЛДСП 16', 'voice'), 'PUT', '/standards', { text: 'ЛДСП 16', source: 'voice' }],
    ['analyzeTz dxf', () => serviceApi.analyzeTz({ kind: 'dxf', dxfText: '0\nEOF' }), 'POST', '/analyze-tz', { kind: 'dxf', dxfText: '0\nEOF' }],
    ['getStandards', () => serviceApi.getStandards(), 'GET', '/standards', undefined],
  ])('%s', async (_name, call, method, path, body) => {
    answerWith({ body: '{"brief":{}}' });
    await call();
    const { url, init } = sent();
    expect(url).toBe(BASE + path);
    expect(init?.method).toBe(method);
    expect(init?.body === undefined ? undefined : JSON.parse(String(init.body))).toEqual(body);
  });

  it('verifyToken stores the session token before completing with the user', async () => {
    answerWith({ body: '{"sessionToken":"sess-1","user":{"id":7,"name":"Анна"}}' });
    expect(await serviceApi.verifyToken('link', 'dev')).toEqual({ id: 7, name: 'Анна' });
    expect(JSON.parse(String(sent().init?.body))).toEqual({ token: 'link', deviceId: 'dev' });
    expect(bridge.secrets.get('zelk_token')).toBe('sess-1');
    fetchMock.mockClear();
    await serviceApi.me();
    expect(sent().headers.get('authorization')).toBe('Bearer sess-1');
  });

  it('a refused token store keeps the token in memory for this run and says so once per run', async () => {
    sessionStorage.clear();
    bridge.handlers['plugin:secret-store|set'] = () => {
      throw 'The system keyring is not available';
    };
    bridge.handlers['plugin:dialog|message'] = () => null;
    const notices = () => bridge.calls.filter((c) => c.cmd === 'plugin:dialog|message').map((c) => c.args);
    // A link comes twice: two sign-ins, one notice.
    await setAuthToken('mem');
    await setAuthToken('mem');
    expect(await loadAuthToken()).toBe('mem');
    expect(notices()).toEqual([{ message: KEYRING_UNAVAILABLE }]);
    answerWith({ body: '{"balance":3}' });
    expect(await billingApi.getCredits()).toMatchObject({ balance: 3 });
    // Sign-out: the native store had nothing to remove; nothing is said.
    await setAuthToken('');
    expect(notices()).toHaveLength(1);
    // A new run of the program says it again.
    sessionStorage.clear();
    await setAuthToken('mem2');
    expect(notices()).toHaveLength(2);
  });
});

describe('billing methods', () => {
  beforeEach(() => setAuthToken('tok'));

  it.each<[string, () => Promise<unknown>, Reply, string]>([
    ['getCredits', () => billingApi.getCredits(), { status: 401, body: '{"error":"x"}' }, 'credits 401'],
    ['getTransactions', () => billingApi.getTransactions(), { status: 500 }, 'transactions 500'],
    ['getPlans', () => billingApi.getPlans(), { status: 404 }, 'plans 404'],
    ['checkout', () => billingApi.checkout('pro', 'stripe'), { status: 402, body: 'no money' }, 'checkout 402: no money'],
    ['mockComplete', () => billingApi.mockComplete('i1'), { status: 400, body: 'bad' }, 'mock complete 400: bad'],
    ['getIntent', () => billingApi.getIntent('i1'), { status: 404 }, 'intent 404'],
  ])('%s failure text', async (_name, call, r, message) => {
    answerWith(r);
    await expect(call()).rejects.toThrow(new Error(message));
  });

  it.each([
    ['getTransactions', () => billingApi.getTransactions()],
    ['getPlans', () => billingApi.getPlans()],
  ])('%s gives an empty list when the answer has no items', async (_name, call) => {
    for (const body of ['{}', '{"items":null}']) {
      answerWith({ body });
      expect(await call()).toEqual([]);
    }
  });

  it('checkout and mockComplete send their body and query', async () => {
    answerWith({ body: '{"intent_id":"i1","mock":true}' });
    await billingApi.checkout('pro', 'yukassa');
    expect(JSON.parse(String(sent(0).init?.body))).toEqual({ plan_id: 'pro', provider: 'yukassa' });
    answerWith({ status: 204 });
    await billingApi.mockComplete('a b&c');
    await billingApi.mockComplete('i2', 'failed');
    expect(sent(1).url).toBe(`${BASE}/billing/mock/complete?intent=a+b%26c&status=succeeded`);
    expect(sent(2).url).toBe(`${BASE}/billing/mock/complete?intent=i2&status=failed`);
    expect(sent(2).init?.method).toBe('POST');
  });
});

describe('getDeviceId', () => {
  it('is a stable version-4 UUID until local storage is cleared', () => {
    const first = getDeviceId();
    expect(first).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(getDeviceId()).toBe(first);
    localStorage.clear();
    expect(getDeviceId()).not.toBe(first);
  });
});

describe('the token store', () => {
  it.each<[string, Reply | null, number | undefined]>([
    ['a refused token', { status: 401, body: '{"error":"expired"}' }, 401],
    ['a forbidden one', { status: 403, body: 'no' }, 403],
    ['a server failure', { status: 502, body: '{}' }, 502],
    ['no answer at all', null, undefined],
  ])('failureStatus of %s', async (_name, r, status) => {
    if (r) answerWith(r);
    else fetchMock.mockRejectedValue(new TypeError('Load failed'));
    const err = await serviceApi.me().catch((e: unknown) => e);
    expect(failureStatus(err)).toBe(status);
  });

  it('a read under way while a new token is set does not bring the old one back', async () => {
    bridge.secrets.set('zelk_token', 'old');
    let release!: () => void;
    const gate = new Promise<void>((done) => (release = done));
    const get = bridge.handlers['plugin:secret-store|get'];
    bridge.handlers['plugin:secret-store|get'] = async (args) => {
      const value = get(args);
      await gate;
      return value;
    };
    const reading = loadAuthToken();
    await vi.waitFor(() => expect(bridge.calls.some((c) => c.cmd === 'plugin:secret-store|get')).toBe(true));
    await setAuthToken('new');
    release();
    expect(await reading).toBe('new');
    expect(currentAuthToken()).toBe('new');
  });

  it('a token the keyring cannot remove is forgotten for the run, and the user is told', async () => {
    bridge.secrets.set('zelk_token', 'old');
    bridge.handlers['plugin:secret-store|remove'] = () => {
      throw 'locked';
    };
    bridge.handlers['plugin:dialog|message'] = () => null;
    void setAuthToken('');
    // The sign-in screen reads right after the sign-out, before the removal has answered.
    expect(await loadAuthToken()).toBe('');
    const told = bridge.calls.find((c) => c.cmd === 'plugin:dialog|message')!.args as { message: string };
    expect(told.message).toBe(TOKEN_NOT_REMOVED);
    // A later sign-in stores its token again as usual.
    await setAuthToken('next');
    expect(bridge.secrets.get('zelk_token')).toBe('next');
    expect(await loadAuthToken()).toBe('next');
  });
});
