#!/usr/bin/env node
// A local stand-in for the remote generation service: same paths, bodies and answers as the
// pages' clients expect, loopback only. Test hooks live under /__test/. State is in memory, and
// with a state file kept across restarts as the real service keeps its records.

import http from 'node:http';
import { createHash, randomBytes } from 'node:crypto';
import { resolve as resolvePath } from 'node:path';
import { pathToFileURL } from 'node:url';
import { generateModel, bazisScript, briefFromText, readDxf, readPdfText, TYPE_LABELS_RU } from './furniture.js';
import { parseStandards } from './standards.js';
import { createStateSaver, moveAside, readStateFile } from './store.js';

export const DEFAULT_PORT = 8787;
export const STARTING_BALANCE = 1000;
export const TEXT_GENERATION_COST = 10;
export const PHOTO_GENERATION_COST = 15;
export const TRANSCRIPT_TEXT = 'Шкаф 1800×2400×600 из ЛДСП 18 мм, задняя стенка ДВП в паз, кромка ABS 0.4.';
const LINK_TTL_MS = 15 * 60 * 1000;
// The program hands an opened link to the page twice; the same device may verify it again this long.
export const LINK_REPLAY_MS = 60 * 1000;
const MAX_BODY_BYTES = 64 * 1024 * 1024;
const OUTBOX_LIMIT = 1000;
const HEARD_LIMIT = 100;

// The container of a recording as a web view's recorder writes it, told by its first bytes; null
// for bytes no recogniser could read as sound.
export function audioContainer(bytes) {
  const ascii = (from, to) => bytes.toString('latin1', from, to);
  if (bytes.length >= 12 && ascii(4, 8) === 'ftyp') return 'mp4';
  if (bytes.length >= 4 && bytes.readUInt32BE(0) === 0x1a45dfa3) return 'webm';
  if (ascii(0, 4) === 'OggS') return 'ogg';
  if (bytes.length >= 12 && ascii(0, 4) === 'RIFF' && ascii(8, 12) === 'WAVE') return 'wav';
  return null;
}

export const PLANS = [
  { id: 'free', kind: 'subscription', name_ru: 'Бесплатный', name_en: 'Free', price_rub_kopecks: 0, price_usd_cents: 0, interval: 'month', credits_granted: 50 },
  { id: 'pro_month', kind: 'subscription', name_ru: 'Про', name_en: 'Pro', price_rub_kopecks: 149000, price_usd_cents: 1990, interval: 'month', credits_granted: 1000 },
  { id: 'studio_month', kind: 'subscription', name_ru: 'Студия', name_en: 'Studio', price_rub_kopecks: 399000, price_usd_cents: 4990, interval: 'month', credits_granted: 3000 },
  { id: 'pack_100', kind: 'one_time', name_ru: '100 кредитов', name_en: '100 credits', price_rub_kopecks: 29000, price_usd_cents: 390, credits_granted: 100 },
  { id: 'pack_500', kind: 'one_time', name_ru: '500 кредитов', name_en: '500 credits', price_rub_kopecks: 119000, price_usd_cents: 1490, credits_granted: 500 },
  { id: 'pack_2000', kind: 'one_time', name_ru: '2000 кредитов', name_en: '2000 credits', price_rub_kopecks: 399000, price_usd_cents: 4990, credits_granted: 2000 },
];

const FAIL_MODES = new Set(['json-error', 'json-no-error', 'json-null-error', 'non-json', 'reply', 'hang']);
// Modes that stand for an answer that is not a failure: their status defaults to 200.
const ANSWER_MODES = new Set(['reply', 'hang']);
const ALLOWED_METHODS = 'GET, POST, PUT, DELETE, OPTIONS';
const ALLOWED_HEADERS = 'authorization, content-type';

class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const token = (prefix, bytes = 24) => `${prefix}${randomBytes(bytes).toString('base64url')}`;
// Session and link tokens are kept as digests: the records (and the state file) hold nothing a
// caller could present.
const digest = (t) => createHash('sha256').update(t).digest('hex');
const nowIso = () => new Date().toISOString();

export function isAllowedOrigin(origin) {
  if (!origin) return false;
  if (origin === 'morvex://localhost') return true;
  return /^http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?$/.test(origin);
}

export function isLoopbackHost(host) {
  return host === 'localhost' || host === '::1' || /^127(\.\d{1,3}){3}$/.test(host);
}

function freshState() {
  return {
    nextUserId: 1,
    users: new Map(), // email -> user record
    sessions: new Map(), // digest of the session token -> email
    links: new Map(), // digest of the link token -> { email, expires, usedAt, usedBy (device id) }
    outbox: [],
    intents: new Map(), // intent id -> intent (with its owner)
    failures: new Map(), // path -> [{ method, mode, status, statusText, message, remaining }]
    delays: new Map(), // path -> [{ ms, remaining }]
    nextTransactionId: 1,
  };
}

const STATE_VERSION = 1;

// The records a service keeps across restarts; mail, armed failures and delays are not among them.
function stateRecord(state, lastGenerationId, at) {
  const linkAlive = (l) => (l.usedAt === null ? l.expires >= at : at - l.usedAt <= LINK_REPLAY_MS);
  return {
    version: STATE_VERSION,
    nextUserId: state.nextUserId,
    nextTransactionId: state.nextTransactionId,
    lastGenerationId,
    users: [...state.users.values()],
    sessions: Object.fromEntries(state.sessions),
    links: Object.fromEntries([...state.links].filter(([, l]) => linkAlive(l))),
    intents: [...state.intents.values()],
  };
}

// Reads a record back, or throws saying what does not fit: a file that is not wholly as written is
// not taken in part.
function stateFromRecord(record) {
  const fail = (what) => {
    throw new Error(`unexpected ${what}`);
  };
  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const isCount = (v) => Number.isSafeInteger(v) && v >= 0;
  if (!isObject(record)) fail('content');
  if (record.version !== STATE_VERSION) fail(`version ${JSON.stringify(record.version)}`);
  for (const k of ['nextUserId', 'nextTransactionId', 'lastGenerationId']) if (!isCount(record[k])) fail(k);
  for (const k of ['users', 'intents']) if (!Array.isArray(record[k])) fail(k);
  for (const k of ['sessions', 'links']) if (!isObject(record[k])) fail(k);
  const state = freshState();
  state.nextUserId = record.nextUserId;
  state.nextTransactionId = record.nextTransactionId;
  for (const u of record.users) {
    const ok = isObject(u) && typeof u.email === 'string' && isCount(u.id) && typeof u.name === 'string'
      && Number.isFinite(u.balance) && typeof u.activePlanId === 'string'
      && (u.activePlanExpiresAt === null || typeof u.activePlanExpiresAt === 'string')
      && Array.isArray(u.transactions) && Array.isArray(u.generations) && isObject(u.standards);
    if (!ok || state.users.has(u.email)) fail('user record');
    state.users.set(u.email, u);
  }
  for (const [key, email] of Object.entries(record.sessions)) {
    if (!state.users.has(email)) fail('session record');
    state.sessions.set(key, email);
  }
  for (const [key, l] of Object.entries(record.links)) {
    const ok = isObject(l) && typeof l.email === 'string' && Number.isFinite(l.expires)
      && (l.usedAt === null || Number.isFinite(l.usedAt)) && (l.usedBy === null || typeof l.usedBy === 'string');
    if (!ok) fail('link record');
    state.links.set(key, l);
  }
  for (const i of record.intents) {
    if (!isObject(i) || typeof i.intent_id !== 'string' || !state.users.has(i.owner)) fail('payment record');
    state.intents.set(i.intent_id, i);
  }
  return { state, lastGenerationId: record.lastGenerationId };
}

// `statePath`: the file the records are kept in across restarts; without one they live in memory
// only, as every test and flow wants. `warn` hears about a state file that cannot be read or written.
export function createServiceStub({
  startingBalance = STARTING_BALANCE,
  log = () => {},
  now = Date.now,
  statePath = null,
  saveDelayMs = 100,
  warn = (line) => process.stderr.write(`service stub: ${line}\n`),
} = {}) {
  let state = freshState();
  // The recordings transcribed since the start (or reset), for the flows to see what arrived.
  let heard = [];
  // Requests held unanswered by an armed `hang`: those still open, and all there have been.
  const hanging = { open: 0, total: 0 };
  // Generation ids stay unique across restarts and resets, so scripts saved as zelk_<id>.js in an
  // exchange folder are never overwritten by a later run.
  let lastGenerationId = 0;
  const saver = statePath
    ? createStateSaver(statePath, () => stateRecord(state, lastGenerationId, now()), { delayMs: saveDelayMs, warn })
    : null;
  if (saver) {
    const found = readStateFile(statePath);
    let problem = found.problem;
    if (found.text !== undefined) {
      try {
        ({ state, lastGenerationId } = stateFromRecord(JSON.parse(found.text)));
        saver.loaded(JSON.stringify(stateRecord(state, lastGenerationId, now())));
      } catch (err) {
        problem = err.message.replace(/\s+/g, ' ');
      }
    }
    if (problem) {
      const aside = moveAside(statePath);
      warn(`the state file ${statePath} cannot be read (${problem}); starting empty${aside ? `, the file is kept as ${aside}` : ''}`);
    }
  }
  const nextGenerationId = () => {
    lastGenerationId = Math.max(lastGenerationId + 1, Date.now());
    return lastGenerationId;
  };

  const publicUser = (u) => ({ id: u.id, name: u.name, email: u.email });

  function addTransaction(user, kind, amount, note) {
    user.balance += amount;
    user.transactions.unshift({
      id: state.nextTransactionId++,
      created_at: nowIso(),
      kind,
      note,
      amount,
      balance_after: user.balance,
    });
  }

  function userFor(email) {
    let user = state.users.get(email);
    if (!user) {
      const local = email.split('@')[0];
      user = {
        id: state.nextUserId++,
        email,
        name: local.charAt(0).toUpperCase() + local.slice(1),
        balance: 0,
        activePlanId: 'free',
        activePlanExpiresAt: null,
        transactions: [],
        generations: [],
        standards: { onboarded: false, skipped: false, raw_text: '', standards: null, source: null },
      };
      state.users.set(email, user);
      addTransaction(user, 'grant', startingBalance, 'Приветственные кредиты');
    }
    return user;
  }

  function requireUser(req) {
    const header = req.headers.authorization || '';
    const m = /^Bearer\s+(\S+)\s*$/i.exec(header);
    if (!m) throw new HttpError(401, 'Не авторизован');
    const email = state.sessions.get(digest(m[1]));
    if (!email) throw new HttpError(401, 'Сессия недействительна или истекла');
    return state.users.get(email);
  }

  // --- request bodies ---

  function readBody(req) {
    return new Promise((resolve, reject) => {
      const chunks = [];
      let size = 0;
      req.on('data', (c) => {
        size += c.length;
        if (size > MAX_BODY_BYTES) {
          reject(new HttpError(413, 'Слишком большой запрос'));
          req.destroy();
          return;
        }
        chunks.push(c);
      });
      req.on('end', () => resolve(Buffer.concat(chunks)));
      req.on('error', reject);
    });
  }

  function jsonBody(raw, { optional = false } = {}) {
    if (raw.length === 0) {
      if (optional) return {};
      throw new HttpError(400, 'Ожидается JSON в теле запроса');
    }
    let value;
    try {
      value = JSON.parse(raw.toString('utf8'));
    } catch {
      throw new HttpError(400, 'Тело запроса не является JSON');
    }
    if (!value || typeof value !== 'object' || Array.isArray(value)) {
      throw new HttpError(400, 'Ожидается JSON-объект в теле запроса');
    }
    return value;
  }

  const text = (v) => (typeof v === 'string' ? v : '');

  function standardsText(body) {
    const t = text(body.text).trim();
    if (!t) throw new HttpError(400, 'Пустой текст стандартов');
    const source = body.source ?? 'text';
    if (source !== 'text' && source !== 'voice') throw new HttpError(400, 'source должен быть "text" или "voice"');
    return { text: t, source };
  }

  function creditsInfo(user) {
    return { balance: user.balance, active_plan_id: user.activePlanId, active_plan_expires_at: user.activePlanExpiresAt };
  }

  // --- routes: "METHOD /path" -> async ({ req, url, raw }) => [status, body] ---

  const routes = {
    'POST /auth/request': async ({ raw }) => {
      const email = text(jsonBody(raw).email).trim().toLowerCase();
      if (!/^[^\s@]+@[^\s@]+$/.test(email)) throw new HttpError(400, 'Некорректный email');
      const linkToken = token('', 32);
      state.links.set(digest(linkToken), { email, expires: now() + LINK_TTL_MS, usedAt: null, usedBy: null });
      const link = `zelk://auth?token=${linkToken}`;
      state.outbox.push({
        to: email,
        subject: 'Вход в MORVEX',
        text: `Нажмите «Открыть MORVEX», чтобы войти: ${link}\nСсылка действительна 15 минут.`,
        link,
        token: linkToken,
        created_at: nowIso(),
      });
      if (state.outbox.length > OUTBOX_LIMIT) state.outbox.shift();
      log(`sign-in link for ${email}: ${link}`);
      return [200, { ok: true }];
    },

    'POST /auth/verify': async ({ raw }) => {
      const body = jsonBody(raw);
      const link = state.links.get(digest(text(body.token)));
      const deviceId = text(body.deviceId);
      const at = now();
      // A link signs in once. The page receives an opened link twice and verifies each delivery,
      // so the device that used it may verify it again for a short while and gets the same user;
      // any other reuse is refused.
      const fresh = link && link.usedAt === null && link.expires >= at;
      const replay = link && link.usedAt !== null && deviceId !== '' && link.usedBy === deviceId
        && at - link.usedAt <= LINK_REPLAY_MS;
      if (!fresh && !replay) throw new HttpError(401, 'Ссылка недействительна или истекла');
      if (fresh) {
        link.usedAt = at;
        link.usedBy = deviceId;
      }
      const user = userFor(link.email);
      const sessionToken = token('ses_', 32);
      state.sessions.set(digest(sessionToken), user.email);
      return [200, { sessionToken, user: publicUser(user) }];
    },

    'POST /auth/logout': async ({ req }) => {
      requireUser(req);
      const m = /^Bearer\s+(\S+)/i.exec(req.headers.authorization);
      state.sessions.delete(digest(m[1]));
      return [200, { ok: true }];
    },

    'GET /me': async ({ req }) => [200, { user: publicUser(requireUser(req)) }],

    'POST /generate': async ({ req, raw }) => {
      const user = requireUser(req);
      const body = jsonBody(raw);
      const prompt = text(body.text).trim();
      const image = body.imageBase64;
      if (image !== undefined && (typeof image !== 'string' || !/^[A-Za-z0-9+/=\s]+$/.test(image))) {
        throw new HttpError(400, 'imageBase64 должен быть строкой base64 без префикса data:');
      }
      const hasImage = typeof image === 'string' && image.length > 0;
      if (!prompt && !hasImage) throw new HttpError(400, 'Пустой запрос: нужен текст или изображение');
      const cost = hasImage ? PHOTO_GENERATION_COST : TEXT_GENERATION_COST;
      if (user.balance < cost) {
        throw new HttpError(402, `Недостаточно кредитов: нужно ${cost}, на балансе ${user.balance}`);
      }
      const dsl = generateModel(prompt, { hasImage });
      const generationId = nextGenerationId();
      const js = bazisScript(dsl, generationId);
      const label = TYPE_LABELS_RU[dsl.type] || dsl.type;
      addTransaction(user, 'consumption', -cost, `Генерация #${generationId}: ${label}${hasImage ? ' (с фото)' : ''}`);
      user.generations.unshift({ id: generationId, created_at: nowIso(), text: prompt, type: dsl.type, cost });
      return [200, { dsl, js, provider: hasImage ? 'morvex-stub-vision' : 'morvex-stub', generationId }];
    },

    'GET /generations': async ({ req }) => [200, { items: requireUser(req).generations }],

    'POST /analyze-tz': async ({ req, raw }) => {
      requireUser(req);
      const body = jsonBody(raw);
      if (body.kind === 'pdf') {
        const b64 = text(body.pdfBase64);
        const pdf = Buffer.from(b64, 'base64');
        if (!b64 || pdf.subarray(0, 5).toString('latin1') !== '%PDF-') {
          throw new HttpError(422, 'Файл не похож на PDF');
        }
        return [200, { brief: briefFromText(readPdfText(pdf), { sourceName: 'ТЗ из PDF' }) }];
      }
      if (body.kind === 'dxf') {
        const dxf = readDxf(text(body.dxfText));
        if (!dxf) throw new HttpError(422, 'Не удалось прочитать DXF');
        return [200, { brief: briefFromText(dxf.text, { extraDimensions: dxf.dimensions, sourceName: 'Чертёж DXF' }) }];
      }
      throw new HttpError(400, 'kind должен быть "pdf" или "dxf"');
    },

    'GET /standards': async ({ req }) => {
      const s = requireUser(req).standards;
      const answer = { onboarded: s.onboarded, skipped: s.skipped, raw_text: s.raw_text, standards: s.standards };
      if (s.source) answer.source = s.source;
      return [200, answer];
    },

    'PUT /standards': async ({ req, raw }) => {
      const user = requireUser(req);
      const { text: t, source } = standardsText(jsonBody(raw));
      const standards = parseStandards(t);
      Object.assign(user.standards, { onboarded: true, raw_text: t, standards, source });
      return [200, { standards }];
    },

    'POST /standards/onboard': async ({ req, raw }) => {
      const user = requireUser(req);
      const { text: t, source } = standardsText(jsonBody(raw));
      const standards = parseStandards(t);
      Object.assign(user.standards, { onboarded: true, raw_text: t, standards, source });
      return [200, { standards }];
    },

    'POST /standards/skip': async ({ req }) => {
      requireUser(req).standards.skipped = true;
      return [200, { ok: true }];
    },

    // The recording arrives as raw bytes with its own media type (multipart uploads are taken as
    // they come) and must be sound in a container a recorder writes. Recognition is not
    // simulated: every such recording gives the same text.
    'POST /standards/transcribe': async ({ req, raw }) => {
      requireUser(req);
      if (raw.length === 0) throw new HttpError(400, 'Пустая запись');
      const type = req.headers['content-type'] || '';
      const container = /^multipart\//i.test(type) ? 'multipart' : audioContainer(raw);
      if (!container) throw new HttpError(415, 'Запись не распознана: неизвестный формат звука');
      heard.push({ type, size: raw.length, container });
      if (heard.length > HEARD_LIMIT) heard.shift();
      return [200, { text: TRANSCRIPT_TEXT }];
    },

    'GET /credits': async ({ req }) => [200, creditsInfo(requireUser(req))],

    'GET /credits/transactions': async ({ req }) => [200, { items: requireUser(req).transactions }],

    'GET /plans': async () => [200, { items: PLANS }],

    'POST /billing/checkout': async ({ req, raw }) => {
      const user = requireUser(req);
      const body = jsonBody(raw);
      const plan = PLANS.find((p) => p.id === body.plan_id);
      if (!plan) throw new HttpError(404, 'Тариф не найден');
      if (plan.id === 'free') throw new HttpError(400, 'Бесплатный тариф не покупается');
      if (body.provider !== 'yukassa' && body.provider !== 'stripe') {
        throw new HttpError(400, 'provider должен быть "yukassa" или "stripe"');
      }
      const usd = body.provider === 'stripe';
      const intent = {
        intent_id: token('pi_mock_', 18),
        mock: true,
        redirect_url: null,
        provider: body.provider,
        plan_id: plan.id,
        currency: usd ? 'USD' : 'RUB',
        amount_cents: usd ? plan.price_usd_cents : plan.price_rub_kopecks,
        credits_to_grant: plan.credits_granted,
        status: 'pending',
        created_at: nowIso(),
      };
      state.intents.set(intent.intent_id, { ...intent, owner: user.email });
      return [200, intent];
    },

    'POST /billing/mock/complete': async ({ req, url }) => {
      const user = requireUser(req);
      const id = url.searchParams.get('intent') || '';
      const status = url.searchParams.get('status') || 'succeeded';
      if (status !== 'succeeded' && status !== 'failed') {
        throw new HttpError(400, 'status должен быть "succeeded" или "failed"');
      }
      const intent = state.intents.get(id);
      // Another user's intent answers exactly like one that does not exist.
      if (!intent || intent.owner !== user.email) throw new HttpError(404, 'Платёж не найден');
      if (intent.status !== 'pending') throw new HttpError(409, `Платёж уже завершён (${intent.status})`);
      intent.status = status;
      intent.completed_at = nowIso();
      if (status === 'succeeded') {
        const plan = PLANS.find((p) => p.id === intent.plan_id);
        addTransaction(user, 'purchase', intent.credits_to_grant, `${plan.name_ru} (${intent.provider === 'stripe' ? 'Stripe' : 'ЮKassa'}, симуляция)`);
        if (plan.kind === 'subscription') {
          user.activePlanId = plan.id;
          user.activePlanExpiresAt = new Date(Date.now() + 30 * 24 * 3600 * 1000).toISOString();
        }
      }
      const { owner, ...shown } = intent;
      return [200, { ok: true, intent: shown, balance: user.balance }];
    },

    // --- test hooks ---

    'GET /__test/outbox': async ({ url }) => {
      const to = (url.searchParams.get('email') || '').trim().toLowerCase();
      return [200, { items: to ? state.outbox.filter((m) => m.to === to) : state.outbox }];
    },

    'GET /__test/recordings': async () => [200, { items: heard }],

    'POST /__test/reset': async () => {
      state = freshState();
      heard = [];
      return [200, { ok: true }];
    },

    'POST /__test/fail': async ({ raw }) => {
      const body = jsonBody(raw);
      const path = text(body.path);
      if (!path.startsWith('/') || path.startsWith('/__test')) throw new HttpError(400, 'path должен быть путём API');
      if (!FAIL_MODES.has(body.mode)) throw new HttpError(400, `mode: одно из ${[...FAIL_MODES].join(', ')}`);
      if (body.mode === 'reply' && !('reply' in body)) throw new HttpError(400, 'reply: ответ, который отдать');
      const status = body.status ?? (ANSWER_MODES.has(body.mode) ? 200 : 500);
      if (!Number.isInteger(status) || status < 200 || status > 599 || [204, 205, 304].includes(status)) {
        throw new HttpError(400, 'status: целое от 200 до 599, кроме 204, 205, 304');
      }
      const count = body.count ?? 1;
      if (!Number.isInteger(count) || count < 1) throw new HttpError(400, 'count: целое не меньше 1');
      if (body.statusText !== undefined && (typeof body.statusText !== 'string' || !/^[\x20-\x7e]*$/.test(body.statusText))) {
        throw new HttpError(400, 'statusText: печатные символы ASCII');
      }
      if (body.method !== undefined && typeof body.method !== 'string') throw new HttpError(400, 'method: строка');
      const list = state.failures.get(path) || [];
      list.push({
        method: body.method ? body.method.toUpperCase() : null,
        mode: body.mode,
        status,
        statusText: body.statusText,
        message: typeof body.message === 'string' ? body.message : 'Тестовый сбой сервиса',
        reply: body.reply,
        remaining: count,
      });
      state.failures.set(path, list);
      return [200, { ok: true }];
    },

    'POST /__test/delay': async ({ raw }) => {
      const body = jsonBody(raw);
      const path = text(body.path);
      if (!path.startsWith('/') || path.startsWith('/__test')) throw new HttpError(400, 'path должен быть путём API');
      const ms = body.ms;
      if (!Number.isInteger(ms) || ms < 0 || ms > 60000) throw new HttpError(400, 'ms: целое от 0 до 60000');
      const count = body.count ?? 1;
      if (!Number.isInteger(count) || count < 1) throw new HttpError(400, 'count: целое не меньше 1');
      const list = state.delays.get(path) || [];
      list.push({ ms, remaining: count });
      state.delays.set(path, list);
      return [200, { ok: true }];
    },

    'GET /__test/hanging': async () => [200, { ...hanging }],

    'DELETE /__test/fail': async () => {
      state.failures.clear();
      return [200, { ok: true }];
    },
  };

  const knownPaths = new Set(Object.keys(routes).map((k) => k.split(' ')[1]));

  function route(method, pathname) {
    const direct = routes[`${method} ${pathname}`];
    if (direct) return direct;
    const m = /^\/billing\/intents\/([^/]+)$/.exec(pathname);
    if (m && method === 'GET') {
      return async ({ req }) => {
        const user = requireUser(req);
        const intent = state.intents.get(decodeURIComponent(m[1]));
        if (!intent || intent.owner !== user.email) throw new HttpError(404, 'Платёж не найден');
        const { owner, ...shown } = intent;
        return [200, shown];
      };
    }
    if (knownPaths.has(pathname) || m) throw new HttpError(405, 'Метод не поддерживается');
    throw new HttpError(404, 'Не найдено');
  }

  function takeFailure(method, pathname) {
    const list = state.failures.get(pathname);
    if (!list) return null;
    const i = list.findIndex((f) => !f.method || f.method === method);
    if (i < 0) return null;
    const f = list[i];
    f.remaining -= 1;
    if (f.remaining <= 0) list.splice(i, 1);
    if (!list.length) state.failures.delete(pathname);
    return f;
  }

  function takeDelay(pathname) {
    const list = state.delays.get(pathname);
    if (!list) return 0;
    const d = list[0];
    d.remaining -= 1;
    if (d.remaining <= 0) list.shift();
    if (!list.length) state.delays.delete(pathname);
    return d.ms;
  }

  function send(res, status, body, { statusText, contentType = 'application/json; charset=utf-8' } = {}) {
    const payload = typeof body === 'string' ? body : JSON.stringify(body);
    res.setHeader('Content-Type', contentType);
    res.setHeader('Content-Length', Buffer.byteLength(payload));
    res.setHeader('Cache-Control', 'no-store');
    if (statusText !== undefined) res.writeHead(status, statusText);
    else res.writeHead(status);
    res.end(payload);
  }

  async function handle(req, res) {
    const origin = req.headers.origin;
    const allowed = isAllowedOrigin(origin);
    if (allowed) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Vary', 'Origin');
    }
    if (req.method === 'OPTIONS') {
      if (!allowed) {
        send(res, 403, { error: 'Источник запроса не разрешён' });
        return;
      }
      res.setHeader('Access-Control-Allow-Methods', ALLOWED_METHODS);
      res.setHeader('Access-Control-Allow-Headers', ALLOWED_HEADERS);
      res.setHeader('Access-Control-Max-Age', '600');
      res.writeHead(204);
      res.end();
      return;
    }
    let url;
    try {
      url = new URL(req.url, 'http://stub.invalid');
    } catch {
      send(res, 400, { error: 'Некорректный адрес запроса' });
      return;
    }
    try {
      // An armed delay holds the answer back, so tests can make answers arrive out of order.
      const delay = url.pathname.startsWith('/__test') ? 0 : takeDelay(url.pathname);
      if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
      const failure = takeFailure(req.method, url.pathname);
      if (failure) {
        // Drain the request so the client sees the answer rather than a reset connection.
        await readBody(req).catch(() => {});
        if (failure.mode === 'hang') {
          // Never answered: held until the client gives up the request (or the stand-in stops).
          hanging.open += 1;
          hanging.total += 1;
          await new Promise((resolve) => res.on('close', resolve));
          hanging.open -= 1;
          return;
        }
        const opts = { statusText: failure.statusText };
        if (failure.mode === 'reply') send(res, failure.status, JSON.stringify(failure.reply), opts);
        else if (failure.mode === 'json-error') send(res, failure.status, { error: failure.message }, opts);
        else if (failure.mode === 'json-null-error') send(res, failure.status, { error: null, detail: failure.message }, opts);
        else if (failure.mode === 'json-no-error') send(res, failure.status, { detail: failure.message }, opts);
        else send(res, failure.status, failure.message, { ...opts, contentType: 'text/plain; charset=utf-8' });
        return;
      }
      const handler = route(req.method, url.pathname);
      const raw = await readBody(req);
      let answer;
      try {
        answer = await handler({ req, url, raw });
      } finally {
        // Reads change nothing; anything else may have (an unchanged state is not written).
        if (req.method !== 'GET') saver?.changed();
      }
      send(res, answer[0], answer[1]);
    } catch (err) {
      if (err instanceof HttpError) {
        send(res, err.status, { error: err.message });
      } else {
        process.stderr.write(`service stub: ${err && err.stack ? err.stack : err}\n`);
        send(res, 500, { error: 'Внутренняя ошибка заглушки сервиса' });
      }
    }
  }

  const server = http.createServer((req, res) => {
    handle(req, res).catch((err) => {
      process.stderr.write(`service stub: ${err && err.stack ? err.stack : err}\n`);
      if (!res.headersSent) send(res, 500, { error: 'Внутренняя ошибка заглушки сервиса' });
      else res.destroy();
    });
  });

  return {
    server,
    listen(port = DEFAULT_PORT, host = '127.0.0.1') {
      if (!isLoopbackHost(host)) return Promise.reject(new Error(`refusing to listen on non-loopback host ${host}`));
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host === 'localhost' ? '127.0.0.1' : host, () => {
          server.off('error', reject);
          const { address, port: actual } = server.address();
          const shown = address.includes(':') ? `[${address}]` : address;
          resolve({ port: actual, url: `http://${shown}:${actual}` });
        });
      });
    },
    close() {
      saver?.flush();
      return new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}

function parseArgs(argv) {
  const opts = { port: DEFAULT_PORT, host: '127.0.0.1' };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    const [name, inline] = arg.startsWith('--') && arg.includes('=') ? arg.split(/=(.*)/s) : [arg, undefined];
    const value = () => (inline !== undefined ? inline : argv[++i]);
    if (name === '--port') {
      const v = value();
      const port = /^\d+$/.test(v ?? '') ? Number(v) : NaN;
      if (!(port >= 0 && port <= 65535)) throw new Error(`invalid --port: ${v}`);
      opts.port = port;
    } else if (name === '--host') {
      const v = value();
      if (!v || !isLoopbackHost(v)) throw new Error(`--host must be a loopback address (127.0.0.1), got: ${v}`);
      opts.host = v;
    } else if (name === '--state') {
      const v = value();
      if (!v) throw new Error('--state needs a file name');
      opts.state = resolvePath(v);
    } else if (name === '--help' || name === '-h') {
      opts.help = true;
    } else {
      throw new Error(`unknown argument: ${arg}`);
    }
  }
  return opts;
}

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`${err.message}\nusage: node server.js [--port N] [--host 127.0.0.1] [--state FILE]\n`);
    process.exit(2);
  }
  if (opts.help) {
    process.stdout.write(
      'usage: node server.js [--port N (default 8787, 0 = any free port)] [--host 127.0.0.1]\n'
        + '                      [--state FILE (keep the records there across restarts; default: memory only)]\n',
    );
    return;
  }
  const stub = createServiceStub({ log: (line) => process.stdout.write(`${line}\n`), statePath: opts.state ?? null });
  try {
    const { url } = await stub.listen(opts.port, opts.host);
    process.stdout.write(`listening on ${url}\n`);
  } catch (err) {
    process.stderr.write(`service stub: ${err.message}\n`);
    process.exit(1);
  }
  const stop = () => stub.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  process.on('SIGHUP', stop);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) main();
