// Malformed, failed and oversized answers of the service, endpoint by endpoint, through the whole
// window: no screen may go blank, and what the user is told is a readable Russian text.
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../src/store/appStore';
import { reply, type Responder } from '../src/testing/fakeService';
import { endPageTest, renderPage, startPageTest, where, type PageTest } from '../src/testing/page';
import { AppRoutes } from './AppRoutes';
import { ONBOARDING_CHECKED_KEY } from './Sidebar';

const UNREADABLE = 'Сервис прислал ответ, который не удалось прочитать.';
const failedWith = (status: number) => `Сервис ответил ошибкой (HTTP ${status}).`;
// A failed answer whose body is not JSON and whose status line has no text.
const bare = (status: number): Responder => () => new Response('', { status, statusText: '' });

let page: PageTest;

const SERVICE: Record<string, Responder> = {
  'GET /me': reply({ user: { id: 1, name: 'Анна' } }),
  'POST /auth/verify': reply({ sessionToken: 'ses_1', user: { id: 1, name: 'Анна' } }),
  'GET /credits': reply({ balance: 10, active_plan_id: 'free', active_plan_expires_at: null }),
  'GET /plans': reply({ items: [{ id: 'pack', kind: 'one_time', name_ru: 'Пакет', name_en: 'Pack', credits_granted: 100 }] }),
  'GET /credits/transactions': reply({ items: [] }),
  'GET /standards': reply({ onboarded: true, skipped: false, raw_text: '', standards: null }),
  'POST /generate': reply({ dsl: { type: 'wardrobe' }, js: '// zelk', generationId: 5 }),
};

async function open(at: string, routes: Record<string, Responder>, { signedIn = true } = {}) {
  page = await startPageTest({ routes: { ...SERVICE, ...routes } });
  // The sidebar's onboarding check has run in this session: it would move the window elsewhere.
  sessionStorage.setItem(ONBOARDING_CHECKED_KEY, '1');
  const h = page.bridge.handlers;
  h.bazis_status = () => ({ running: false, pid: null, process_name: null });
  h.write_text_file = () => null;
  h['plugin:event|listen'] = () => 1;
  h['plugin:event|unlisten'] = () => null;
  h['plugin:deep-link|get_current'] = () => null;
  useAppStore.setState({ user: signedIn ? { id: 1, name: 'Анна' } : null, chats: [], activeChatId: null });
  // The sign-in screen reads a link's token from the page's own address.
  window.history.replaceState(null, '', at);
  renderPage(<AppRoutes />, { at, routed: false });
}

/** Some text on the screen or in a message box, as a reader sees it. */
async function told(text: string) {
  await waitFor(
    () => {
      const shown = (document.body.textContent ?? '').replace(/\u00a0/g, ' ');
      expect(shown.includes(text) || page.boxes.some((b) => b.includes(text)), `"${text}" is shown`).toBe(true);
    },
    { timeout: 3000 },
  );
}

const signedIn = () => waitFor(() => expect(screen.getByRole('navigation')).toBeTruthy());
const typeInto = (el: Element, value: string) => act(async () => void fireEvent.change(el, { target: { value } }));
const click = (el: Element) => act(async () => void fireEvent.click(el));

async function generate() {
  await screen.findByTestId('chat-input');
  await typeInto(screen.getByTestId('chat-input'), 'шкаф');
  await click(screen.getByTestId('send'));
}

async function choosePdf() {
  const input = await screen.findByTestId('file-input');
  await act(async () => {
    fireEvent.change(input, { target: { files: [new File(['%PDF-1.4'], 'ТЗ.pdf', { type: 'application/pdf' })] } });
  });
}

async function saveStandards() {
  await typeInto(await screen.findByPlaceholderText('Опишите ваши стандарты…'), 'ЛДСП 18');
  await click(screen.getByText('Сохранить стандарты'));
}

async function submitOnboarding() {
  localStorage.setItem('force_onboarding', '1');
  await click(await screen.findByText('Рассказать свободно'));
  await click(screen.getByText('⌨ Написать текстом'));
  await typeInto(screen.getByPlaceholderText(/^Опишите ваши стандарты: /), 'ЛДСП 18');
  await click(screen.getByText('Готово, разобрать стандарты'));
}

async function requestLink() {
  await typeInto(await screen.findByPlaceholderText('designer@example.ru'), 'a@b.ru');
  await click(screen.getByText('Отправить ссылку'));
}

const BIG = 'x'.repeat(64);

interface Case {
  /** Where the window opens. */
  at: string;
  answer: Record<string, Responder>;
  signedIn?: boolean;
  /** What the user does to make the request. */
  does?: () => Promise<void>;
  /** What the user is then told, or what must be on the screen. */
  shows: string | (() => Promise<unknown>);
}

const CASES: [string, Case][] = [
  // ---- sign-in ---------------------------------------------------------------------------------
  ['/me: a user whose name is an object signs in, with no name', {
    at: '/chat', signedIn: false, answer: { 'GET /me': reply({ user: { id: 1, name: { first: 'Анна' } } }) }, shows: signedIn,
  }],
  ...([
    ['a list', []],
    ['a user that is text', { user: 'Анна' }],
    ['a user without an id', { user: { name: 'Анна' } }],
  ] as [string, unknown][]).map(([what, body]): [string, Case] => [`/me: ${what} leaves the sign-in form`, {
    at: '/chat', signedIn: false, answer: { 'GET /me': reply(body) },
    shows: async () => {
      await waitFor(() => expect(page.service.sent('/me')).toHaveLength(1));
      await screen.findByText('Войдите по email');
    },
  }]),
  ['/auth/verify: a user whose name is a list signs in', {
    at: '/?token=t1', signedIn: false, answer: { 'GET /me': bare(401), 'POST /auth/verify': reply({ sessionToken: 's', user: { id: 2, name: ['x'] } }) },
    shows: signedIn,
  }],
  ['/auth/verify: a session token that is not text', {
    at: '/?token=t1', signedIn: false, answer: { 'GET /me': bare(401), 'POST /auth/verify': reply({ sessionToken: {}, user: { id: 2 } }) }, shows: UNREADABLE,
  }],
  ['/auth/verify: an error that is an object', {
    at: '/?token=t1', signedIn: false, answer: { 'GET /me': bare(401), 'POST /auth/verify': reply({ error: { code: 7 } }, 400) }, shows: failedWith(400),
  }],
  ['/auth/request: a failure with no JSON and no status text', {
    at: '/', signedIn: false, answer: { 'GET /me': bare(401), 'POST /auth/request': bare(502) }, does: requestLink, shows: failedWith(502),
  }],
  // ---- the chat --------------------------------------------------------------------------------
  ['/generate: members of other types', {
    at: '/chat', answer: { 'POST /generate': reply({ dsl: 'шкаф', js: 5, provider: {}, generationId: { id: 1 } }) },
    does: generate, shows: 'Сервис ответил без модели и без скрипта для Базиса.',
  }],
  ['/generate: a model whose members have other types', {
    at: '/chat', answer: { 'POST /generate': reply({ dsl: { type: { ru: 'шкаф' }, dimensions: { W: {} }, api: 5 }, js: '// zelk' }) },
    does: generate, shows: 'Модель успешно сформирована.',
  }],
  ['/generate: an answer that is a list', { at: '/chat', answer: { 'POST /generate': reply([1, 2]) }, does: generate, shows: `Ошибка: ${UNREADABLE}` }],
  ['/generate: a failure with no JSON and no status text', { at: '/chat', answer: { 'POST /generate': bare(500) }, does: generate, shows: `Ошибка: ${failedWith(500)}` }],
  ['/generate: a cut answer', { at: '/chat', answer: { 'POST /generate': () => new Response('{"dsl":{"type":') }, does: generate, shows: `Ошибка: ${UNREADABLE}` }],
  ['/generate: no connection', {
    at: '/chat', answer: { 'POST /generate': () => Promise.reject(new TypeError('Load failed')) }, does: generate,
    shows: 'Ошибка: Нет связи с сервисом. Проверьте подключение к интернету и попробуйте ещё раз.',
  }],
  ['/analyze-tz: an answer that is text', { at: '/chat', answer: { 'POST /analyze-tz': reply('бриф') }, does: choosePdf, shows: `❌ Ошибка анализа PDF: ${UNREADABLE}` }],
  ['/analyze-tz: a brief that is a list', { at: '/chat', answer: { 'POST /analyze-tz': reply({ brief: [1] }) }, does: choosePdf, shows: `❌ Ошибка анализа PDF: ${UNREADABLE}` }],
  ['/analyze-tz: brief members of other types', {
    at: '/chat',
    answer: {
      'POST /analyze-tz': reply({
        brief: {
          confidence: 'высокая', furniture_type: { kind: 'шкаф' }, dimensions: 'большой', style: 5, color: {}, materials: [],
          sections: [1, { count: 'две', type: {}, notes: [] }], features: 'полки', constraints: [{}, 'без ручек'],
          summary_ru: { text: 'x' }, prompt_for_generator: 7,
        },
      }),
    },
    does: choosePdf, shows: 'без ручек',
  }],
  // ---- standards and onboarding ------------------------------------------------------------------
  ['/standards: members of other types', {
    at: '/standards',
    answer: {
      'GET /standards': reply({
        raw_text: { t: 1 }, source: 5,
        standards: { carcass_material: {}, back_panel: 'МДФ', plinth: 5, prohibitions: [{}, 'без клея'], type_specific: [1], raw_notes: {} },
      }),
    },
    shows: '• без клея',
  }],
  ['/standards: an answer that is a list', {
    at: '/standards', answer: { 'GET /standards': reply([]) },
    shows: `Не удалось загрузить ваши стандарты: ${UNREADABLE.replace(/\.$/, '')}.`,
  }],
  ['PUT /standards: standards members of other types', {
    at: '/standards', answer: { 'PUT /standards': reply({ standards: { prohibitions: 'всё', plinth: { type: {}, height: 'x' }, edge: ['ПВХ'] } }) },
    does: saveStandards, shows: 'Сохранено',
  }],
  ['/standards/onboard: standards members of other types', {
    at: '/onboarding', answer: { 'POST /standards/onboard': reply({ standards: { prohibitions: [{ a: 1 }], back_panel: [], edge: { x: 1 } } }) },
    does: submitOnboarding, shows: 'Вот как я понял ваши стандарты',
  }],
  // ---- billing ---------------------------------------------------------------------------------
  ['/credits: a balance that is text', {
    at: '/billing', answer: { 'GET /credits': reply({ balance: '1000' }) }, shows: `Не удалось загрузить биллинг: ${UNREADABLE}`,
  }],
  ...([
    ['items that are text', { items: 'все' }],
    ['items that are not records', { items: [1, 2] }],
    ['a plan without an id', { items: [{ id: { v: 1 }, kind: 'one_time' }] }],
  ] as [string, unknown][]).map(([what, body]): [string, Case] => [`/plans: ${what}`, {
    at: '/billing', answer: { 'GET /plans': reply(body) }, shows: `Не удалось загрузить биллинг: ${UNREADABLE}`,
  }]),
  ['/plans: plan members of other types', {
    at: '/billing',
    answer: { 'GET /plans': reply({ items: [{ id: 'pack', kind: 'one_time', name_en: { en: 'x' }, price_usd_cents: '5', credits_granted: {} }] }) },
    shows: 'Пакеты кредитов (разовая покупка)',
  }],
  ['/plans: an answer beyond its size', {
    at: '/billing',
    answer: { 'GET /plans': () => new Response(`{"items":[],"pad":"${BIG}"}`, { headers: { 'content-length': String(50 * 1024 * 1024) } }) },
    shows: 'Не удалось загрузить биллинг: Ответ сервиса слишком большой (больше 4 МБ), он не принят.',
  }],
  ...([
    ['items that are a record', { items: { a: 1 } }],
    ['items that are not records', { items: ['покупка'] }],
  ] as [string, unknown][]).map(([what, body]): [string, Case] => [`/credits/transactions: ${what}`, {
    at: '/billing', answer: { 'GET /credits/transactions': reply(body) }, shows: `Не удалось загрузить биллинг: ${UNREADABLE}`,
  }]),
  ['/credits/transactions: members of other types', {
    at: '/billing',
    answer: { 'GET /credits/transactions': reply({ items: [{ id: {}, created_at: 5, kind: { k: 1 }, note: [], amount: '5', balance_after: null }] }) },
    does: async () => click(await screen.findByRole('button', { name: 'История' })),
    shows: 'История операций',
  }],
  ['/billing/checkout: a simulated intent whose id is an object', {
    at: '/billing', answer: { 'POST /billing/checkout': reply({ intent_id: { id: 1 }, mock: true, currency: 'RUB', amount_cents: 100, credits_to_grant: 1 }) },
    does: async () => click(await screen.findByText('Купить')),
    shows: `Ошибка: ${UNREADABLE}`,
  }],
];

beforeAll(async () => {
  await Promise.all([
    import('../chat/ChatPage'),
    import('../standards/StandardsPage'),
    import('../onboarding/OnboardingPage'),
    import('../billing/BillingPage'),
  ]);
}, 30_000);

afterEach(() => {
  endPageTest();
  window.history.replaceState(null, '', '/');
});

describe('an answer the pages do not expect', () => {
  it.each(CASES)('%s', async (_name, c) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await open(c.at, c.answer, { signedIn: c.signedIn ?? true });
    await c.does?.();
    if (typeof c.shows === 'string') await told(c.shows);
    else await c.shows();
    // Nothing failed to draw: no screen was replaced by the failure notice, and the window is not empty.
    expect(screen.queryByText('На этой странице произошла ошибка')).toBeNull();
    expect(screen.queryByText('В программе произошла ошибка')).toBeNull();
    expect(where()).toBeTruthy();
  });
});
