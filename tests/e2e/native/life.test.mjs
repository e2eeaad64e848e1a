// The program's life through hostile messages, reloads and a dying web process: whatever the
// page sends, the program answers or drops it and lives on; a reload starts without listeners; a
// dead web process brings the pages back once, and a second death soon after ends the program
// once its message box is closed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import http from 'node:http';
import { join } from 'node:path';
import { launchAgain, makeHome, MORVEX, programPerFile, ROOT, sleep, waitUntil } from './webdriver.mjs';
import { closeWindow, dialogOf, webProcess } from './desktop.mjs';

// One home, one driver and one running program for the flows that share a run.
const program = programPerFile();

const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth);

test('malformed messages are refused with a text or dropped, and the program lives on', async () => {
  // A page that reads its own key from a request can still only be refused or ignored.
  const bodies = [
    ['{"cmd":5,"key":"KEY"}', '0"invalid command request: `cmd` must be a string"'],
    ['{"cmd":["x"],"key":"KEY","args":"{}"}', '0"invalid command request: `cmd` must be a string"'],
    ['{"cmd":"plugin:app|name","key":"KEY","headers":{"path":5}}',
      '0"invalid command request: `headers` must be an object of strings"'],
    ['{"cmd":"plugin:app|name","key":"KEY","args":{}}', '0"invalid command request: `args` must be a JSON text"'],
    ['{"cmd":"plugin:app|name","key":"KEY","bytes":"*"}', '0"invalid command request: `bytes` must be base64 text"'],
    ['{"cmd":"plugin:app|name","key":{"k":"KEY"}}', 'none'],
    ['{"cmd":"plugin:app|name","key":"forged"}', 'none'],
    ['not json', 'none'],
    ['{"cmd":"plugin:app|name","key":"KEY"}', '1"MORVEX"'],
  ];
  const replies = await program.session.page(`
    let message;
    const spy = (e) => { message = message || e.detail; };
    window.addEventListener('morvex:request', spy, true);
    await window.__MORVEX__.invoke('plugin:app|version', {});
    window.removeEventListener('morvex:request', spy, true);
    const key = JSON.parse(message.slice(message.indexOf(':') + 1)).key;
    let next = 9000;
    const send = (text) => new Promise((done) => {
      const id = String(next++);
      const timer = setTimeout(() => done('none'), 1500);
      window.addEventListener('morvex:reply', (e) => {
        if (!e.detail.startsWith(id + ':')) return;
        clearTimeout(timer);
        done(e.detail.slice(id.length + 1));
      });
      window.dispatchEvent(new CustomEvent('morvex:request', { detail: id + ':' + text, cancelable: true }));
    });
    const out = [];
    for (const body of args[0]) out.push(await send(body.replace('KEY', key)));
    return out;
  `, [bodies.map(([body]) => body)]);
  assert.deepEqual(replies, bodies.map(([, reply]) => reply));
  assert.equal(await program.session.invoke('plugin:app|name', {}), 'MORVEX');
});

test('odd arguments are refused with the reader\'s text, as deep as the command harness reads them', async () => {
  await assert.rejects(program.session.invoke('read_text_file', { path: '\ud800' }), {
    message: 'invalid args for command `read_text_file`: unexpected end of hex escape at line 1 column 16',
  });
  const deep = JSON.parse(nested(127));
  assert.equal(await program.session.invoke('plugin:app|name', deep), 'MORVEX');
  await assert.rejects(program.session.invoke('plugin:app|name', [JSON.parse(nested(127))]), {
    message: /^invalid args for command `plugin:app\|name`: recursion limit exceeded at line 1 column 128$/,
  });
  const harness = join(ROOT, 'build', 'morvex-invoke');
  assert.equal(spawnSync(harness, ['plugin:app|name', nested(127)], { encoding: 'utf8' }).status, 0);
  const refused = spawnSync(harness, ['plugin:app|name', nested(128)], { encoding: 'utf8' });
  assert.notEqual(refused.status, 0);
  assert.match(refused.stderr, /recursion limit exceeded at line 1 column 128/);
});

test('only the top frame reaches the command channel', async () => {
  const seen = await program.session.page(`
    const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    await new Promise((r) => setTimeout(r, 100));
    const w = frame.contentWindow;
    const taken = !w.dispatchEvent(new w.CustomEvent('morvex:request', { detail: '5:{}', cancelable: true }));
    const result = {
      top: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.morvex),
      frame: typeof (w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.morvex),
      bridge: typeof w.__MORVEX__,
      taken,
    };
    frame.remove();
    return result;
  `);
  assert.deepEqual(seen, { top: 'undefined', frame: 'undefined', bridge: 'undefined', taken: false });
});

test('a reloaded page starts without the old page\'s listeners', async () => {
  await program.session.listenForLinks();
  await program.session.reload();
  await program.session.listenForLinks();
  assert.equal(launchAgain(program.home.env, ['zelk://auth?token=once']).status, 0);
  await program.session.waitFor('window.__links.length >= 2');
  await sleep(500);
  assert.deepEqual(await program.session.links(), ['zelk://auth?token=once', 'zelk://auth?token=once']);
});

// A stand-in for the service that only records what the pages ask of it.
async function recorder() {
  const seen = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      res.setHeader('access-control-allow-origin', '*');
      res.setHeader('access-control-allow-headers', '*');
      res.setHeader('access-control-allow-methods', '*');
      if (req.method === 'OPTIONS') return res.writeHead(204).end();
      seen.push({ method: req.method, path: req.url, body });
      res.writeHead(401, { 'content-type': 'application/json' }).end('{"error":"Ссылка недействительна или истекла"}');
    });
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { seen, server, url: `http://127.0.0.1:${server.address().port}` };
}

test('a dead web process brings the pages back once; a second death soon after ends the program', async () => {
  const service = await recorder();
  const fresh = makeHome();
  const env = { ...fresh.env, MORVEX_SERVICE_URL: service.url };
  const proc = spawn(MORVEX, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((ok) => proc.on('exit', (code) => ok(code)));
  try {
    const first = await webProcess(proc.pid);
    process.kill(first, 'SIGKILL');
    const second = await webProcess(proc.pid, [first]);

    // The reloaded sign-in page hears a link launch and checks the link with the service. A link
    // that comes before the page listens is not for it, so the launch is repeated until it lands.
    const token = `after-crash-${process.pid}`;
    const verified = () => service.seen.some((r) => r.path === '/auth/verify' && r.body.includes(token));
    for (let i = 0; i < 5 && !verified(); i++) {
      assert.equal(launchAgain(env, [`zelk://auth?token=${token}`]).status, 0);
      await waitUntil('the link verified', verified, 3000).catch(() => undefined);
    }
    assert.ok(verified(), `the page verified the link; the service saw ${JSON.stringify(service.seen)}`);

    // The second death is said in a message box; the program ends once it is closed.
    process.kill(second, 'SIGKILL');
    const box = await dialogOf(proc.pid);
    assert.equal(await Promise.race([exited, sleep(1000).then(() => 'still running')]), 'still running');
    closeWindow(box.id);
    const code = await Promise.race([exited, sleep(15000).then(() => 'still running')]);
    assert.equal(code, 101);
    assert.match(stderr, /The pages' web process crashed again right after a restart; MORVEX cannot go on and is closing\./);
  } finally {
    proc.kill('SIGKILL');
    service.server.close();
  }
});
