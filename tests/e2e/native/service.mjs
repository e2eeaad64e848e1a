// The stand-in service for the flows through the real program.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import { join } from 'node:path';
import { ROOT } from './webdriver.mjs';

// The stand-in service on a free port; the first line it prints names its address. Its records
// live in memory, or in `state` (a file) to outlast a restart; `stop` resolves once it has ended.
export async function startService({ state } = {}) {
  const args = ['--port', '0', ...(state ? ['--state', state] : [])];
  const proc = spawn('node', [join(ROOT, 'tools/service-stub/server.js'), ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const base = await new Promise((ok, fail) => {
    let seen = '';
    proc.stdout.on('data', function first(chunk) {
      seen += chunk;
      const nl = seen.indexOf('\n');
      if (nl < 0) return;
      proc.stdout.off('data', first);
      const m = /listening on (\S+)/.exec(seen.slice(0, nl));
      m ? ok(m[1]) : fail(new Error(`stand-in said: ${seen}`));
    });
    proc.on('exit', (code) => fail(new Error(`stand-in exited with ${code}`)));
  });
  proc.stdout.resume();
  const stop = () =>
    new Promise((ok) => {
      if (proc.exitCode !== null || proc.signalCode !== null) return ok();
      proc.once('exit', () => ok());
      proc.kill();
    });
  return { base, stop };
}

// A loopback relay in front of the service that the test can take down and bring back on the same
// port: the program then meets a refused connection, as without a network.
export async function startRelay(target) {
  const { port: targetPort } = new URL(target);
  const sockets = new Set();
  let server = null;
  let port = 0;
  const up = () =>
    new Promise((ok, fail) => {
      server = net.createServer((client) => {
        const upstream = net.connect(Number(targetPort), '127.0.0.1');
        for (const s of [client, upstream]) {
          sockets.add(s);
          s.on('close', () => sockets.delete(s));
          s.on('error', () => s.destroy());
        }
        client.pipe(upstream).pipe(client);
      });
      server.once('error', fail);
      server.listen(port, '127.0.0.1', () => {
        port = server.address().port;
        ok();
      });
    });
  const down = () =>
    new Promise((ok) => {
      for (const s of sockets) s.destroy();
      server.close(() => ok());
    });
  await up();
  return { url: () => `http://127.0.0.1:${port}`, up, down };
}

export async function requestLink(base, email) {
  const res = await fetch(`${base}/auth/request`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email }),
  });
  assert.equal(res.status, 200);
  return outboxLink(base, email);
}

export async function outboxLink(base, email) {
  const { items } = await (await fetch(`${base}/__test/outbox?email=${encodeURIComponent(email)}`)).json();
  return items.at(-1)?.link;
}

