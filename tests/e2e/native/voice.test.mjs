// Voice input through the real program: the web view's own recorder, the stand-in's transcription
// and the text in the field. WebKit's simulated microphone stands in for a real one only where a
// test switches it on; without it this machine has no microphone at all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, launchAgain, makeHome, sleep } from './webdriver.mjs';
import { requestLink, serviceRequest, startService } from './service.mjs';
import { SIGN_IN_FORM } from './screens.mjs';

const TRANSCRIPT = 'Шкаф 1800×2400×600 из ЛДСП 18 мм, задняя стенка ДВП в паз, кромка ABS 0.4.';
const NO_MICROPHONE = 'Микрофон не найден. Подключите микрофон и попробуйте снова.';

let stub;
let home;
let driver;
let s;

// Starts the program on the shared home; `env` adds to it.
async function open(env = {}) {
  driver = await Driver.start({ ...home.env, MORVEX_SERVICE_URL: stub.base, ...env });
  s = await driver.open();
}

async function close() {
  await driver?.stop();
  s = driver = undefined;
}

const compactMic = 'button[title="Записать голосом"]';
// The full recorder's button says it in words.
const clickFullMic = () => s.clickText('Записать голосом');
const goTo = (path) => s.run(`history.pushState({}, "", "${path}"); dispatchEvent(new PopStateEvent("popstate"));`);
const recordings = async () => (await serviceRequest(stub.base, 'GET', '/__test/recordings')).items;
const screenshot = (name) => s.saveScreenshot(`voice-${name}`);

before(async () => {
  stub = await startService();
  home = makeHome();
});

after(async () => {
  await close();
  await stub?.stop();
});

test('without a microphone both recorders say so in Russian', async (t) => {
  t.after(close);
  // Sound servers' devices stay out of this run, so a desk with a microphone sees none either.
  await open({
    GST_PLUGIN_FEATURE_RANK: 'pulsedeviceprovider:NONE,pipewiredeviceprovider:NONE,alsadeviceprovider:NONE',
  });
  await s.waitFor(SIGN_IN_FORM);
  // Sign in by the e-mailed link; the onboarding check counts as done, so the link lands on the chat.
  await s.run('sessionStorage.setItem("zelk_onboarding_checked", "1");');
  const link = await requestLink(stub.base, 'voice@example.ru');
  assert.equal(launchAgain(home.env, [link]).status, 0);
  await s.waitFor('document.querySelector("[data-testid=chat-input]")');

  await s.click(compactMic);
  await s.waitFor('document.querySelector("[role=alert]")');
  assert.equal(await s.run('return document.querySelector("[role=alert]").textContent;'), NO_MICROPHONE);
  await screenshot('chat-no-microphone');

  await goTo('/standards');
  await clickFullMic();
  await s.waitForText(NO_MICROPHONE);
  await screenshot('standards-no-microphone');
  assert.ok(!/Invalid constraint|MediaRecorder/.test(await s.run('return document.body.innerText;')));
  // Done with onboarding for the next start, which has no check of this session behind it.
  const token = await s.invoke('plugin:secret-store|get', { key: 'zelk_token' });
  await serviceRequest(stub.base, 'POST', '/standards/skip', {}, token);
});

test('a recording from the simulated microphone reaches the transcription and lands in the chat field', async () => {
  await open({ MORVEX_TEST_MOCK_CAPTURE: '1' });
  await s.waitFor('document.querySelector("[data-testid=chat-input]")');
  await s.typeInto('[data-testid=chat-input]', 'Шкаф');

  await s.click(compactMic);
  await s.waitFor('document.querySelector("button[title=\\"Остановить запись\\"]")');
  await screenshot('chat-recording');
  await sleep(1500);
  await s.click('button[title="Остановить запись"]');
  await s.waitFor('document.querySelector("[data-testid=chat-input]").value !== "Шкаф"', 15000);
  assert.equal(await s.run('return document.querySelector("[data-testid=chat-input]").value;'), `Шкаф ${TRANSCRIPT}`);
  await screenshot('chat-transcribed');

  // What arrived is the web view's own recording: sound in MP4, as its recorder writes it here.
  const [heard] = await recordings();
  assert.equal(heard.container, 'mp4');
  assert.match(heard.type, /^audio\/mp4/);
  assert.ok(heard.size >= 1000, `${heard.size} bytes`);
});

test('the full recorder stops by itself at 1:30', async () => {
  await goTo('/standards');
  await s.waitFor('document.querySelector("textarea")');
  // Timing only: the page's one-second ticks come fifty times faster, the recorder stays the real one.
  await s.run(`
    const tick = window.setInterval.bind(window);
    window.setInterval = (fn, ms, ...rest) => tick(fn, ms === 1000 ? 20 : ms, ...rest);
    window.__labels = new Set();
    new MutationObserver(() => {
      for (const b of document.querySelectorAll('button')) window.__labels.add(b.textContent.trim());
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
  await clickFullMic();
  await s.waitFor(`document.querySelector("textarea").value === ${JSON.stringify(TRANSCRIPT)}`, 20000);
  const labels = await s.run('return [...window.__labels].filter((l) => l.startsWith("Остановить"));');
  // The last second may not be painted before the recorder reports its stop.
  assert.match(labels.at(-1), /^Остановить \(1:(29|30) \/ 1:30\)$/, labels.join(' | '));
  assert.equal((await recordings()).length, 2);
  await screenshot('standards-transcribed');
});
