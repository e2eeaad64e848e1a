// Page flows against the built pages in Debian's Chromium, with a stand-in bridge and the
// service stand-in.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveDist } from './static-server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../../..');
const dist = process.env.MORVEX_DIST ?? join(repo, 'dist');
const outDir = join(here, 'out');
const stubScript = join(repo, 'tools/service-stub/server.js');
const bridgeSource = readFileSync(join(here, 'fake-bridge.js'), 'utf8');

const NAV_LABELS = ['Генерация моделей', 'Смета (BOQ)', 'Чертежи DXF', 'История', 'Стандарты', 'Настройки', 'Биллинг'];

function check(condition, message) {
  if (!condition) throw new Error(message);
}

function equal(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

// ---- the service stand-in -------------------------------------------------------------

async function startStub() {
  const child = spawn(process.execPath, [stubScript, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  process.on('exit', () => child.kill('SIGTERM'));
  const url = await new Promise((resolveUrl, reject) => {
    let buffered = '';
    child.stdout.on('data', (chunk) => {
      buffered += chunk;
      const m = buffered.match(/listening on (http:\/\/\S+)/);
      if (m) resolveUrl(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`service stub exited with ${code}`)));
  });
  child.stdout.resume();
  return { url, stop: () => child.kill('SIGTERM') };
}

async function http(base, method, path, body, token) {
  const headers = { 'content-type': 'application/json' };
  if (token) headers.authorization = `Bearer ${token}`;
  const res = await fetch(base + path, { method, headers, body: body && JSON.stringify(body) });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${JSON.stringify(json)}`);
  return json;
}

let userCounter = 0;

/** A signed-up user of the service: its session token and name. */
async function newSession(service) {
  const email = `designer${++userCounter}.${Date.now()}@example.ru`;
  await http(service.url, 'POST', '/auth/request', { email });
  const outbox = await http(service.url, 'GET', `/__test/outbox?email=${encodeURIComponent(email)}`);
  const { token } = outbox.items.at(-1);
  const verified = await http(service.url, 'POST', '/auth/verify', { token, deviceId: 'e2e' });
  return { token: verified.sessionToken, name: verified.user.name };
}

// ---- one page per flow ----------------------------------------------------------------

async function openPage(ctx, { path = '/', onboardingChecked = true, bazisRunning = true, clock = false } = {}) {
  const session = await newSession(ctx.service);
  const context = await ctx.browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ru-RU' });
  const page = await context.newPage();
  const config = {
    serviceUrl: ctx.service.url,
    secrets: { zelk_token: session.token },
    onboardingChecked,
    bazisRunning,
  };
  await page.addInitScript({ content: `(${bridgeSource.trim().replace(/;$/, '')})(${JSON.stringify(config)});` });
  const serviceRequests = [];
  const otherRequests = [];
  page.on('request', (req) => {
    const url = req.url();
    if (url.startsWith(ctx.service.url)) {
      if (req.method() !== 'OPTIONS') serviceRequests.push(new URL(url).pathname);
    } else if (!url.startsWith(ctx.site) && !url.startsWith('data:')) {
      otherRequests.push(url);
    }
  });
  const pageErrors = [];
  page.on('pageerror', (err) => pageErrors.push(err.message));
  if (clock) await page.clock.install();
  await page.goto(ctx.site + path);
  const nativeCalls = (cmd) => page.evaluate((c) => window.__morvexCalls.filter((x) => x.cmd === c).length, cmd);
  const credits = () => serviceRequests.filter((p) => p === '/credits').length;
  return { page, context, session, serviceRequests, otherRequests, pageErrors, nativeCalls, credits };
}

async function waitForFrame(page) {
  await page.getByRole('navigation').waitFor({ timeout: 15_000 });
}

const flows = {
  async 'a stored sign-in opens the frame with its sidebar at /chat'(ctx) {
    const t = await openPage(ctx);
    await waitForFrame(t.page);
    await t.page.waitForURL('**/chat');
    equal(await t.page.getByRole('navigation').getByRole('link').allTextContents(), NAV_LABELS, 'navigation items');
    await t.page.getByText('Базис: запущен').waitFor();
    await t.page.getByTestId('credit-balance').filter({ hasText: '1\u00a0000' }).waitFor();
    await t.page.getByText(t.session.name, { exact: true }).waitFor();
    equal(await t.page.locator('[aria-current="page"]').allTextContents(), ['Генерация моделей'], 'active item');
    equal(await t.page.locator('html').getAttribute('lang'), 'ru', 'document language');
    const logo = await t.page.locator('img[alt="MORVEX"]').evaluate((img) => img.naturalWidth);
    equal(logo, 1024, 'logo width');
    const bg = await t.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    equal(bg, 'rgb(0, 0, 0)', 'page background');
    const fonts = await t.page.evaluate(async () => {
      const faces = [
        ...(await document.fonts.load('500 14px Inter', 'Кредиты abc')),
        ...(await document.fonts.load('400 14px "JetBrains Mono"', 'путь /x')),
      ];
      return faces.map((f) => `${f.family} ${f.weight} ${f.status}`);
    });
    check(fonts.length === 4 && fonts.every((f) => f.endsWith('loaded')), `bundled fonts: ${fonts.join(', ')}`);
    equal(t.otherRequests, [], 'requests to other hosts');
    mkdirSync(outDir, { recursive: true });
    await t.page.screenshot({ path: join(outDir, 'frame.png') });
    equal(t.pageErrors, [], 'page errors');
  },

  async 'the Bazis poll runs every 5 s and the credit poll every 15 s'(ctx) {
    // Sign-in goes to /chat; starting there keeps the path, so only the polls themselves ask.
    const t = await openPage(ctx, { path: '/chat', clock: true });
    await waitForFrame(t.page);
    await t.page.getByText('Базис: запущен').waitFor();
    await t.page.waitForFunction(() => window.__morvexCalls.some((c) => c.cmd === 'bazis_status'));
    const bazis0 = await t.nativeCalls('bazis_status');
    const credits0 = t.credits();
    equal([bazis0, credits0], [1, 1], 'calls right after sign-in (bazis_status, /credits)');
    await t.page.clock.runFor(5_000);
    equal(await t.nativeCalls('bazis_status'), 2, 'bazis_status after 5 s');
    await t.page.clock.runFor(10_000);
    await t.page.waitForTimeout(200);
    equal([await t.nativeCalls('bazis_status'), t.credits()], [4, 2], 'calls after 15 s (bazis_status, /credits)');
  },

  async 'the look: component classes in their states'(ctx) {
    const t = await openPage(ctx);
    await waitForFrame(t.page);
    await t.page.evaluate(() => {
      const box = document.createElement('div');
      box.id = 'look';
      box.style.cssText = 'position:fixed;left:300px;top:100px;width:400px;display:flex;flex-direction:column;gap:8px';
      box.innerHTML = `
        <button id="primary-disabled" class="btn btn-primary" disabled>a</button>
        <button id="plain-disabled" class="btn" disabled>b</button>
        <button id="plain" class="btn">c</button>
        <button id="secondary" class="btn btn-secondary">c</button>
        <input id="field" class="input" placeholder="p" />
        <input id="field-disabled" class="input" disabled />
        <div id="card" class="card">d</div>
        <div id="card-red" class="card" style="border-color: rgb(239, 68, 68)">e</div>
        <div id="interactive" class="card-interactive">f</div>
        <span id="ref-panel" style="color: hsl(0 0% 10%)"></span>
        <span id="ref-panel-hover" style="color: hsl(0 0% 15%)"></span>
        <span id="ref-muted" style="color: hsl(0 0% 60%)"></span>
        <span id="ref-accent" style="color: hsl(217 91% 60%)"></span>
        <span id="ref-border-strong" style="color: hsl(0 0% 25%)"></span>
        <span id="ref-edge" style="color: hsl(0 0% 30%)"></span>
        <span id="ref-edge-hover" style="color: hsl(0 0% 45%)"></span>`;
      document.body.append(box);
    });
    const colour = (id) => t.page.$eval(`#ref-${id}`, (e) => getComputedStyle(e).color);
    const style = (id, props) =>
      t.page.$eval(`#${id}`, (e, p) => p.map((name) => getComputedStyle(e)[name]), props);
    const settle = () => t.page.waitForTimeout(250); // past the 150 ms transitions
    const [panel, panelHover, muted, accent, borderStrong, edge, edgeHover] = await Promise.all(
      ['panel', 'panel-hover', 'muted', 'accent', 'border-strong', 'edge', 'edge-hover'].map(colour),
    );

    // Buttons and fields have the colour of the cards they sit on: an edge tells them apart in every state.
    equal(await style('plain', ['borderTopColor', 'borderTopWidth']), [edge, '1px'], 'button at rest: its edge');
    equal(await style('field', ['borderTopColor', 'borderTopWidth']), [edge, '1px'], 'field at rest: its edge');
    equal(await style('field-disabled', ['borderTopColor', 'opacity', 'cursor']), [edge, '0.5', 'not-allowed'], 'disabled field');
    equal(await style('primary-disabled', ['borderTopColor']), [edge], 'disabled primary button: the edge of a plain one');
    await t.page.hover('#field');
    await settle();
    equal(await style('field', ['borderTopColor']), [edgeHover], 'field under the pointer');
    await t.page.hover('#plain');
    await settle();
    equal(await style('plain', ['borderTopColor', 'backgroundColor']), [edgeHover, panelHover], 'button under the pointer');
    await t.page.focus('#secondary');
    await t.page.keyboard.press('Shift+Tab');
    await settle();
    equal(await style('plain', ['outlineColor', 'outlineStyle']), [accent, 'solid'], 'button focused from the keyboard');

    await t.page.hover('#primary-disabled');
    await settle();
    equal(await style('primary-disabled', ['backgroundColor', 'color', 'opacity', 'cursor']), [panel, muted, '0.4', 'not-allowed'], 'disabled primary button under the pointer');
    await t.page.hover('#plain-disabled');
    await settle();
    equal(await style('plain-disabled', ['backgroundColor', 'opacity', 'borderTopColor']), [panelHover, '0.4', edgeHover], 'disabled button under the pointer');
    const props = ['backgroundColor', 'color', 'padding', 'fontSize', 'lineHeight', 'fontWeight', 'borderRadius', 'borderTopWidth'];
    equal(await style('secondary', props), await style('plain', props), 'btn-secondary against btn');
    equal(await style('plain', props.slice(2)), ['10px 16px', '14px', '20px', '500', '8px', '1px'], 'btn metrics');

    await t.page.focus('#field');
    await settle();
    equal(await style('field', ['borderTopColor', 'backgroundColor', 'outlineColor', 'outlineStyle']), [accent, panelHover, 'rgba(0, 0, 0, 0)', 'solid'], 'focused field');

    equal(await style('card', ['borderTopWidth', 'borderTopColor', 'backgroundColor', 'padding', 'borderRadius']), ['1px', 'rgba(0, 0, 0, 0)', panel, '20px', '12px'], 'card');
    equal(await style('card-red', ['borderTopWidth', 'borderTopColor']), ['1px', 'rgb(239, 68, 68)'], 'card with a red border');
    await t.page.hover('#interactive');
    await settle();
    equal(await style('interactive', ['backgroundColor', 'borderTopColor', 'borderTopWidth', 'cursor']), [panelHover, borderStrong, '0px', 'pointer'], 'card-interactive without card under the pointer');

    equal(await t.page.evaluate(() => getComputedStyle(document.body).overflow), 'hidden', 'body overflow');
    await t.page.evaluate(() => document.documentElement.classList.remove('dark'));
    equal(await t.page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(0, 0, 0)', 'background without "dark"');
  },

  async 'a Bazis that is not running shows "не найден"'(ctx) {
    const t = await openPage(ctx, { bazisRunning: false });
    await waitForFrame(t.page);
    await t.page.getByText('Базис: не найден').waitFor();
  },

  async 'an unknown address lands on /chat without its query and fragment'(ctx) {
    const t = await openPage(ctx, { path: '/no/such/page?x=1#frag' });
    await waitForFrame(t.page);
    await t.page.waitForURL('**/chat');
    const where = await t.page.evaluate(() => location.pathname + location.search + location.hash);
    equal(where, '/chat', 'address');
  },

  async 'a change of screen asks for credits at once and marks its item'(ctx) {
    const t = await openPage(ctx);
    await waitForFrame(t.page);
    await t.page.getByTestId('credit-balance').filter({ hasText: '1\u00a0000' }).waitFor();
    // Requests of the first screen may still be on their way to the service: count from a settled figure.
    let before = -1;
    while (before !== t.credits()) {
      before = t.credits();
      await t.page.waitForTimeout(300);
    }
    await t.page.getByRole('link', { name: 'История' }).click();
    await t.page.waitForURL('**/history');
    await t.page.getByRole('heading', { name: 'История' }).waitFor();
    equal(await t.page.locator('[aria-current="page"]').allTextContents(), ['История'], 'active item');
    for (let i = 0; i < 50 && t.credits() === before; i++) await t.page.waitForTimeout(50);
    equal(t.credits(), before + 1, '/credits requests after the change of screen');
  },

  async 'the new-model button stores a chat and goes to /chat'(ctx) {
    const t = await openPage(ctx);
    await waitForFrame(t.page);
    await t.page.getByRole('link', { name: 'Настройки' }).click();
    await t.page.waitForURL('**/settings');
    // The chat screen shown first has already made a chat of its own.
    const before = await t.page.evaluate(() => JSON.parse(localStorage.getItem('zelk_chats_v1') ?? '[]').length);
    await t.page.getByRole('button', { name: 'Новая модель' }).click();
    await t.page.waitForURL('**/chat');
    const stored = await t.page.evaluate(() => ({
      chats: JSON.parse(localStorage.getItem('zelk_chats_v1') ?? '[]'),
      active: localStorage.getItem('zelk_active_chat_v1'),
      dir: localStorage.getItem('zelk_exchange_dir'),
    }));
    equal(stored.chats.length, before + 1, 'stored chats');
    equal(stored.active, stored.chats[0].id, 'active chat');
    equal(stored.dir, '/home/designer/BazisExchange', 'exchange folder');
  },

  async 'a user neither onboarded nor skipped is sent to /onboarding once'(ctx) {
    const t = await openPage(ctx, { onboardingChecked: false });
    await waitForFrame(t.page);
    await t.page.waitForURL('**/onboarding');
    equal(await t.page.evaluate(() => sessionStorage.getItem('zelk_onboarding_checked')), '1', 'check flag');
  },

  async 'signing out shows the sign-in screen and forgets the token'(ctx) {
    const t = await openPage(ctx);
    await waitForFrame(t.page);
    await t.page.getByRole('link', { name: 'История' }).click();
    await t.page.waitForURL('**/history');
    await t.page.getByRole('button', { name: 'Выйти' }).click();
    await t.page.getByText('Войдите по email').waitFor();
    check((await t.page.getByRole('navigation').count()) === 0, 'the sidebar is still shown');
    equal(await t.page.evaluate(() => location.pathname), '/history', 'address after sign-out');
    const removed = await t.page.evaluate(() =>
      window.__morvexCalls.some((c) => c.cmd === 'plugin:secret-store|remove' && c.args.key === 'zelk_token'),
    );
    check(removed, 'the stored token was not removed');
  },
};

async function main() {
  if (!existsSync(join(dist, 'index.html'))) {
    console.error(`no built pages at ${dist} (run npm run build in ui/)`);
    process.exit(2);
  }
  const stub = await startStub();
  const service = { url: stub.url };
  const site = await serveDist(dist);
  const browser = await chromium.launch({
    executablePath: process.env.MORVEX_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  console.log(`pages ${site.url}, service ${service.url}`);
  const ctx = { browser, site: site.url, service };
  let passed = 0;
  let failed = 0;
  try {
    for (const [name, flow] of Object.entries(flows)) {
      try {
        await flow(ctx);
        passed += 1;
        console.log(`ok   ${name}`);
      } catch (err) {
        failed += 1;
        console.log(`FAIL ${name}\n     ${String(err?.stack ?? err).split('\n').slice(0, 4).join('\n     ')}`);
      } finally {
        for (const c of browser.contexts()) await c.close();
      }
    }
  } finally {
    await browser.close();
    await site.close();
    stub.stop();
  }
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
