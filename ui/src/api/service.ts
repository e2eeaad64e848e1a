import { isInsideApp, secretStore, serviceBaseUrl } from '../bridge';
import { tell } from '../messages';
import type {
  CheckoutIntent,
  CreditTransaction,
  CreditsInfo,
  GenerationResult,
  Plan,
  StandardsStatus,
  TzBrief,
  User,
} from '../types';

export const TOKEN_KEY = 'zelk_token';
export const DEVICE_ID_KEY = 'zelk_device_id';
export const NOT_AUTHORIZED = 'Не авторизован';
export const TOKEN_NOT_REMOVED =
  '⚠️ Системная связка ключей не удалила токен входа (возможно, она заблокирована). Вы вышли из аккаунта: ' +
  'этот токен больше не будет использован и будет удалён, когда связка ключей это позволит.';
export const KEYRING_UNAVAILABLE =
  '⚠️ Системная связка ключей недоступна: вход сохранится только до закрытия программы.';
// Session storage: the user has been told in this run of the program that the keyring is not there.
const KEYRING_NOTICE_SHOWN = 'zelk_keyring_notice_shown';

export function SERVICE_BASE_URL(): string {
  return serviceBaseUrl();
}

/** The billing address may be fixed at build time; otherwise it is the service's. */
export function BILLING_BASE_URL(): string {
  const fromBuild = import.meta.env.VITE_BILLING_URL as string | undefined;
  return fromBuild ? fromBuild.replace(/\/+$/, '') : serviceBaseUrl();
}

// ---- the session token ------------------------------------------------------------

let authToken = '';
// Set when the protected store refused the token (or refused to remove it): the token in memory
// is then the only one that counts for the rest of this run.
let memoryOnly = false;
// Bumped by every setAuthToken, so a read that was under way meanwhile does not bring back an older token.
let tokenVersion = 0;
// The store's last write or removal; a read waits for it so it sees its outcome.
let lastWrite: Promise<void> = Promise.resolve();

export function currentAuthToken(): string {
  return authToken;
}

// Once per run: every sign-in (and a link comes twice) would say it again.
function tellKeyringUnavailable(): void {
  try {
    if (sessionStorage.getItem(KEYRING_NOTICE_SHOWN)) return;
    sessionStorage.setItem(KEYRING_NOTICE_SHOWN, '1');
  } catch {
    // no session storage: say it each time rather than never
  }
  void tell(KEYRING_UNAVAILABLE);
}

async function storeToken(token: string): Promise<void> {
  if (token) {
    try {
      await secretStore.set(TOKEN_KEY, token);
      memoryOnly = false;
    } catch {
      memoryOnly = true;
      if (isInsideApp()) tellKeyringUnavailable();
    }
  } else {
    try {
      await secretStore.remove(TOKEN_KEY);
      memoryOnly = false;
    } catch {
      // The old token may still be in the keyring. The native store never answers it again;
      // this run forgets it at once too, and the user is told.
      memoryOnly = true;
      if (isInsideApp()) void tell(TOKEN_NOT_REMOVED);
    }
  }
}

/** Sets the token in memory at once, then stores it (or removes it when empty). */
export function setAuthToken(token: string): Promise<void> {
  authToken = token;
  tokenVersion += 1;
  // Writes reach the store one after the other, in the order they were made.
  lastWrite = lastWrite.then(() => storeToken(token));
  return lastWrite;
}

/** Reads the stored token and makes it the one that requests carry. */
export async function loadAuthToken(): Promise<string> {
  await lastWrite;
  if (memoryOnly) return authToken;
  const version = tokenVersion;
  try {
    const stored = (await secretStore.get(TOKEN_KEY)) ?? '';
    if (version === tokenVersion) authToken = stored;
  } catch {
    // no reachable store: whatever this run holds in memory is all there is
  }
  return authToken;
}

// ---- the device id --------------------------------------------------------------

function randomUuid(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export function getDeviceId(): string {
  try {
    const stored = localStorage.getItem(DEVICE_ID_KEY);
    if (stored) return stored;
    const id = randomUuid();
    localStorage.setItem(DEVICE_ID_KEY, id);
    return id;
  } catch {
    return randomUuid();
  }
}

// ---- requests -------------------------------------------------------------------

export interface RequestOptions {
  method?: string;
  body?: BodyInit | null;
  headers?: Record<string, string>;
}

/** The message of a failed answer: its JSON `error`, else "HTTP <status>", else the status text. */
async function failureMessage(res: Response): Promise<string> {
  const text = await res.text();
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    return res.statusText;
  }
  if (typeof body === 'object' && body !== null && !Array.isArray(body)) {
    const error = (body as Record<string, unknown>).error;
    if (error !== undefined && error !== null) return String(error);
  }
  return `HTTP ${res.status}`;
}

// The status of each failed answer, kept beside its error so the error itself stays a plain Error.
const failedStatus = new WeakMap<object, number>();

/** The HTTP status of a failed service answer; undefined when the service was not reached. */
export function failureStatus(err: unknown): number | undefined {
  return typeof err === 'object' && err !== null ? failedStatus.get(err) : undefined;
}

async function send(path: string, options: RequestOptions, headers: Headers): Promise<Response> {
  if (authToken) headers.set('authorization', `Bearer ${authToken}`);
  const res = await fetch(SERVICE_BASE_URL() + path, {
    method: options.method ?? 'GET',
    body: options.body,
    headers,
  });
  if (!res.ok) {
    const err = new Error(await failureMessage(res));
    failedStatus.set(err, res.status);
    throw err;
  }
  return res;
}

export function serviceFetch(path: string, options: RequestOptions = {}): Promise<Response> {
  return send(path, options, new Headers(options.headers));
}

export async function serviceJson<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  const headers = new Headers({ 'content-type': 'application/json' });
  for (const [name, value] of Object.entries(options.headers ?? {})) headers.set(name, value);
  const res = await send(path, options, headers);
  return (await res.json()) as T;
}

export async function authorizedFetch(path: string, options: RequestOptions = {}): Promise<Response> {
  const token = await loadAuthToken();
  if (!token) throw new Error(NOT_AUTHORIZED);
  const headers = new Headers(options.headers);
  headers.set('authorization', `Bearer ${token}`);
  headers.set('content-type', 'application/json');
  return fetch(BILLING_BASE_URL() + path, {
    method: options.method ?? 'GET',
    body: options.body,
    headers,
  });
}

const post = (body?: unknown): RequestOptions => ({
  method: 'POST',
  body: body === undefined ? undefined : JSON.stringify(body),
});

export type TextSource = 'text' | 'voice';

export interface GenerateRequest {
  text: string;
  imageBase64?: string;
}

export type AnalyzeTzRequest = { kind: 'pdf'; pdfBase64: string } | { kind: 'dxf'; dxfText: string };

export const serviceApi = {
  requestLink: (email: string) => serviceJson('/auth/request', post({ email })),

  async verifyToken(token: string, deviceId: string): Promise<User> {
    const answer = await serviceJson<{ sessionToken?: string; user: User }>(
      '/auth/verify',
      post({ token, deviceId }),
    );
    await setAuthToken(answer.sessionToken ?? '');
    return answer.user;
  },

  logout: () => serviceJson('/auth/logout', post()),

  me: () => serviceJson<{ user: User }>('/me'),

  generate(request: GenerateRequest): Promise<GenerationResult> {
    const body: GenerateRequest = { text: request.text ?? '' };
    if (request.imageBase64) body.imageBase64 = request.imageBase64;
    return serviceJson<GenerationResult>('/generate', post(body));
  },

  generations: () => serviceJson('/generations'),

  async transcribeAudio(recording: Blob): Promise<{ text: string }> {
    const res = await serviceFetch('/standards/transcribe', {
      method: 'POST',
      body: recording,
      headers: { 'content-type': recording.type || 'audio/webm' },
    });
    return (await res.json()) as { text: string };
  },

  onboardStandards: (text: string, source: TextSource) =>
    serviceJson<{ standards?: StandardsStatus['standards'] }>('/standards/onboard', post({ text, source })),

  skipOnboarding: () => serviceJson('/standards/skip', post()),

  getStandards: () => serviceJson<StandardsStatus>('/standards'),

  updateStandards: (text: string, source: TextSource) =>
    serviceJson<{ standards?: StandardsStatus['standards'] }>('/standards', {
      method: 'PUT',
      body: JSON.stringify({ text, source }),
    }),

  analyzeTz: (request: AnalyzeTzRequest) => serviceJson<{ brief: TzBrief }>('/analyze-tz', post(request)),
};

export const billingApi = {
  async getCredits(): Promise<CreditsInfo> {
    const res = await authorizedFetch('/credits');
    if (!res.ok) throw new Error(`credits ${res.status}`);
    return (await res.json()) as CreditsInfo;
  },

  async getTransactions(): Promise<CreditTransaction[]> {
    const res = await authorizedFetch('/credits/transactions');
    if (!res.ok) throw new Error(`transactions ${res.status}`);
    const body = (await res.json()) as { items?: CreditTransaction[] | null } | null;
    return body?.items ?? [];
  },

  async getPlans(): Promise<Plan[]> {
    const res = await fetch(`${BILLING_BASE_URL()}/plans`);
    if (!res.ok) throw new Error(`plans ${res.status}`);
    const body = (await res.json()) as { items?: Plan[] | null } | null;
    return body?.items ?? [];
  },

  async checkout(planId: string, provider: 'yukassa' | 'stripe'): Promise<CheckoutIntent> {
    const res = await authorizedFetch('/billing/checkout', post({ plan_id: planId, provider }));
    if (!res.ok) throw new Error(`checkout ${res.status}: ${await res.text()}`);
    return (await res.json()) as CheckoutIntent;
  },

  async mockComplete(intentId: string, status: string = 'succeeded'): Promise<void> {
    const query = new URLSearchParams({ intent: intentId, status });
    const res = await authorizedFetch(`/billing/mock/complete?${query}`, { method: 'POST' });
    if (!res.ok) throw new Error(`mock complete ${res.status}: ${await res.text()}`);
  },

  async getIntent(intentId: string): Promise<unknown> {
    const res = await authorizedFetch(`/billing/intents/${encodeURIComponent(intentId)}`);
    if (!res.ok) throw new Error(`intent ${res.status}`);
    return res.json();
  },
};
