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
    ['an empty body and no status text', { status: 500, statusText: '', body: '' }, ''],
  ])('%s', async (_name, r, message) => {
    answerWith(r);
    await expect(serviceJson('/me')).rejects.toThrow(new Error(message));
  });

  it('a success that is not JSON fails with the parser message', async () => {
    answerWith({ body: 'plain' });
    await expect(serviceApi.me()).rejects.toThrow(SyntaxError);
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
    expect(await billingApi.getPlans()).toEqual([{ id: 'free' }]);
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
    answerWith({ body: '{}' });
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
    expect(await billingApi.getCredits()).toEqual({ balance: 3 });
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
