import { isInsideApp, secretStore, serviceBaseUrl } from '../bridge';
import { replyTexts, tell } from '../messages';
import {
  readBrief,
  readCheckoutIntent,
  readCredits,
  readGeneration,
  readMe,
  readPlans,
  readSignIn,
  readStandardsSaved,
  readStandardsStatus,
  readTranscript,
  readTransactions,
} from './records';
import type {
  CheckoutIntent,
  CreditTransaction,
  CreditsInfo,
  GenerationResult,
  Plan,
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
  /** Ends the request early: a superseded poll is cancelled so it holds no connection. */
  signal?: AbortSignal;
  /** For a request the user did not ask for: it fails once this long has passed without its answer. */
  timeoutMs?: number;
}

/** How much of an answer is read, by what it carries; anything larger is refused unread. */
export const REPLY_LIMITS = {
  /** A user, the credits, the standards, a brief, a transcript, a checkout. */
  record: 1024 * 1024,
  /** The plans, the credit history. */
  list: 4 * 1024 * 1024,
  /** A generated model with its script. */
  model: 16 * 1024 * 1024,
  /** The body of a failed answer: its message. */
  failure: 64 * 1024,
} as const;

export type ReplyKind = keyof typeof REPLY_LIMITS;

const sizeText = (bytes: number) =>
  bytes >= 1024 * 1024 ? `${bytes / (1024 * 1024)} МБ` : `${Math.round(bytes / 1024)} КБ`;

/** Signals the fetch: the caller's cancellation and the time-out, either of which ends it. */
function requestSignal(options: RequestOptions): { signal?: AbortSignal; timedOut: () => boolean; done: () => void } {
  if (!options.signal && options.timeoutMs === undefined) return { timedOut: () => false, done: () => undefined };
  const controller = new AbortController();
  let expired = false;
  const cancel = () => controller.abort(options.signal?.reason);
  if (options.signal?.aborted) cancel();
  else options.signal?.addEventListener('abort', cancel, { once: true });
  const timer =
    options.timeoutMs === undefined
      ? undefined
      : setTimeout(() => {
          expired = true;
          controller.abort();
        }, options.timeoutMs);
  return {
    signal: controller.signal,
    timedOut: () => expired,
    done: () => {
      clearTimeout(timer);
      options.signal?.removeEventListener('abort', cancel);
    },
  };
}

/** A request whose answer has not been read yet; its body is read (within a limit) by `readBody`. */
interface Sent {
  res: Response;
  /** Turns a failure while the body is read into the text the user is shown. */
  explain(err: unknown): unknown;
  done(): void;
}

/**
 * One request. A service that cannot be reached, and one that does not answer in time, fail with a
 * text of ours; a cancelled request fails with the cancellation itself, which callers drop.
 */
async function sendRequest(url: string, init: RequestInit | undefined, options: RequestOptions): Promise<Sent> {
  const { signal, timedOut, done } = requestSignal(options);
  const explain = (err: unknown): unknown => {
    if (timedOut()) return new Error(replyTexts.timedOut, { cause: err });
    if (signal?.aborted) return err;
    // The web view's own network failures ("Load failed", "Failed to fetch") are type errors.
    if (err instanceof TypeError) return new Error(replyTexts.unreachable, { cause: err });
    return err;
  };
  try {
    const res = await (init || signal ? fetch(url, { ...init, signal }) : fetch(url));
    return { res, explain, done };
  } catch (err) {
    done();
    throw explain(err);
  }
}

/** The answer's body as text, refused beyond the limit for its kind: by its stated length first, else as it streams in. */
async function readBody(sent: Sent, kind: ReplyKind): Promise<string> {
  const { res } = sent;
  const limit = REPLY_LIMITS[kind];
  const tooLarge = () => new Error(replyTexts.tooLarge(sizeText(limit)));
  try {
    const stated = Number(res.headers.get('content-length') ?? '');
    if (Number.isFinite(stated) && stated > limit) {
      void res.body?.cancel().catch(() => undefined);
      throw tooLarge();
    }
    if (!res.body) return '';
    const reader = res.body.getReader();
    const chunks: Uint8Array[] = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.byteLength;
      if (size > limit) {
        void reader.cancel().catch(() => undefined);
        throw tooLarge();
      }
      chunks.push(value);
    }
    const whole = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      whole.set(chunk, at);
      at += chunk.byteLength;
    }
    return new TextDecoder().decode(whole);
  } catch (err) {
    throw sent.explain(err);
  } finally {
    sent.done();
  }
}

/** The answer's body parsed as JSON; a body that does not parse fails with our text, not the parser's. */
async function readJson(sent: Sent, kind: ReplyKind): Promise<unknown> {
  const body = await readBody(sent, kind);
  try {
    return JSON.parse(body) as unknown;
  } catch (err) {
    throw new Error(replyTexts.unreadable, { cause: err });
  }
}

/**
 * The message of a failed answer: its JSON `error` text, else "HTTP <status>", else the status text;
 * where that leaves nothing to read (an empty status text, an `error` that is not text), a text of ours.
 */
async function failureMessage(sent: Sent): Promise<string> {
  const { res } = sent;
  let body: unknown;
  try {
    body = JSON.parse(await readBody(sent, 'failure'));
  } catch {
    return res.statusText || replyTexts.failed(res.status);
  }
  if (isMembers(body)) {
    const error = body.error;
    if (typeof error === 'string' && error !== '') return error;
    if (error !== undefined && error !== null) return replyTexts.failed(res.status);
  }
  return `HTTP ${res.status}`;
}

const isMembers = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

// The status of each failed answer, kept beside its error so the error itself stays a plain Error.
const failedStatus = new WeakMap<object, number>();

/** The HTTP status of a failed service answer; undefined when the service was not reached. */
export function failureStatus(err: unknown): number | undefined {
  return typeof err === 'object' && err !== null ? failedStatus.get(err) : undefined;
}

async function send(path: string, options: RequestOptions, headers: Headers): Promise<Sent> {
  if (authToken) headers.set('authorization', `Bearer ${authToken}`);
  const sent = await sendRequest(
    SERVICE_BASE_URL() + path,
    { method: options.method ?? 'GET', body: options.body, headers },
    options,
  );
  if (!sent.res.ok) {
    const err = new Error(await failureMessage(sent));
    failedStatus.set(err, sent.res.status);
    throw err;
  }
  return sent;
}

/** A successful answer as it came; its body is the caller's to read. */
export async function serviceFetch(path: string, options: RequestOptions = {}): Promise<Response> {
  const sent = await send(path, options, new Headers(options.headers));
  sent.done();
  return sent.res;
}

async function serviceReply(path: string, options: RequestOptions, kind: ReplyKind): Promise<unknown> {
  const headers = new Headers({ 'content-type': 'application/json' });
  for (const [name, value] of Object.entries(options.headers ?? {})) headers.set(name, value);
  return readJson(await send(path, options, headers), kind);
}

/** The answer's JSON, unread; the pages' own requests go through the record readers instead. */
export function serviceJson<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  return serviceReply(path, options, 'record') as Promise<T>;
}

async function authorizedSend(path: string, options: RequestOptions): Promise<Sent> {
  const token = await loadAuthToken();
  if (!token) throw new Error(NOT_AUTHORIZED);
  const headers = new Headers(options.headers);
  headers.set('authorization', `Bearer ${token}`);
  headers.set('content-type', 'application/json');
  return sendRequest(BILLING_BASE_URL() + path, { method: options.method ?? 'GET', body: options.body, headers }, options);
}

/** A billing request's raw answer, whatever its status. */
export async function authorizedFetch(path: string, options: RequestOptions = {}): Promise<Response> {
  const sent = await authorizedSend(path, options);
  sent.done();
  return sent.res;
}

/** A failed billing answer: the method's short text, with the answer's body when the method shows it. */
async function billingFailure(sent: Sent, what: string, withBody = false): Promise<Error> {
  if (!withBody) {
    sent.done();
    void sent.res.body?.cancel().catch(() => undefined);
    return new Error(`${what} ${sent.res.status}`);
  }
  let body: string;
  try {
    body = await readBody(sent, 'failure');
  } catch (err) {
    body = err instanceof Error ? err.message : String(err);
  }
  return new Error(`${what} ${sent.res.status}: ${body}`);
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

/** What a background request may add: its cancellation and its time-out. */
export type BackgroundOptions = Pick<RequestOptions, 'signal' | 'timeoutMs'>;

export const serviceApi = {
  requestLink: (email: string) => serviceJson('/auth/request', post({ email })),

  async verifyToken(token: string, deviceId: string): Promise<User> {
    const answer = readSignIn(await serviceReply('/auth/verify', post({ token, deviceId }), 'record'));
    await setAuthToken(answer.sessionToken);
    return answer.user;
  },

  logout: () => serviceJson('/auth/logout', post()),

  me: async () => readMe(await serviceReply('/me', {}, 'record')),

  async generate(request: GenerateRequest): Promise<GenerationResult> {
    const body: GenerateRequest = { text: request.text ?? '' };
    if (request.imageBase64) body.imageBase64 = request.imageBase64;
    return readGeneration(await serviceReply('/generate', post(body), 'model'));
  },

  generations: () => serviceReply('/generations', {}, 'list'),

  async transcribeAudio(recording: Blob): Promise<{ text: string }> {
    const sent = await send('/standards/transcribe', {
      method: 'POST',
      body: recording,
    }, new Headers({ 'content-type': recording.type || 'audio/webm' }));
    return readTranscript(await readJson(sent, 'record'));
  },

  onboardStandards: async (text: string, source: TextSource) =>
    readStandardsSaved(await serviceReply('/standards/onboard', post({ text, source }), 'record')),

  skipOnboarding: () => serviceJson('/standards/skip', post()),

  getStandards: async (options: BackgroundOptions = {}) =>
    readStandardsStatus(await serviceReply('/standards', options, 'record')),

  updateStandards: async (text: string, source: TextSource) =>
    readStandardsSaved(
      await serviceReply('/standards', { method: 'PUT', body: JSON.stringify({ text, source }) }, 'record'),
    ),

  analyzeTz: async (request: AnalyzeTzRequest) => readBrief(await serviceReply('/analyze-tz', post(request), 'record')),
};

export const billingApi = {
  async getCredits(options: BackgroundOptions = {}): Promise<CreditsInfo> {
    const sent = await authorizedSend('/credits', options);
    if (!sent.res.ok) throw await billingFailure(sent, 'credits');
    return readCredits(await readJson(sent, 'record'));
  },

  async getTransactions(): Promise<CreditTransaction[]> {
    const sent = await authorizedSend('/credits/transactions', {});
    if (!sent.res.ok) throw await billingFailure(sent, 'transactions');
    return readTransactions(await readJson(sent, 'list'));
  },

  async getPlans(): Promise<Plan[]> {
    // A plain request: no token, no header at all.
    const sent = await sendRequest(`${BILLING_BASE_URL()}/plans`, undefined, {});
    if (!sent.res.ok) throw await billingFailure(sent, 'plans');
    return readPlans(await readJson(sent, 'list'));
  },

  async checkout(planId: string, provider: 'yukassa' | 'stripe'): Promise<CheckoutIntent> {
    const sent = await authorizedSend('/billing/checkout', post({ plan_id: planId, provider }));
    if (!sent.res.ok) throw await billingFailure(sent, 'checkout', true);
    return readCheckoutIntent(await readJson(sent, 'record'));
  },

  async mockComplete(intentId: string, status: string = 'succeeded'): Promise<void> {
    const query = new URLSearchParams({ intent: intentId, status });
    const sent = await authorizedSend(`/billing/mock/complete?${query}`, { method: 'POST' });
    if (!sent.res.ok) throw await billingFailure(sent, 'mock complete', true);
    sent.done();
    void sent.res.body?.cancel().catch(() => undefined);
  },

  async getIntent(intentId: string): Promise<unknown> {
    const sent = await authorizedSend(`/billing/intents/${encodeURIComponent(intentId)}`, {});
    if (!sent.res.ok) throw await billingFailure(sent, 'intent');
    return readJson(sent, 'record');
  },
};
