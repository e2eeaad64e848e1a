// The stand-in service for the flows through the real program.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import { join } from 'node:path';
import { makeHome, ROOT, withDriver } from './webdriver.mjs';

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

/**
 * Runs `flow(driver, { service, env, relay })` with a stand-in service, a fresh home pointed at it
 * and a driver of its own; with `relay`, the program reaches the service through a relay the flow
 * can take down. All of it is stopped afterwards.
 */
export async function withService(flow, { relay: relayed = false } = {}) {
  const service = await startService();
  let relay = null;
  try {
    relay = relayed ? await startRelay(service.base) : null;
    const env = { ...makeHome().env, MORVEX_SERVICE_URL: relay ? relay.url() : service.base };
    return await withDriver(env, (driver) => flow(driver, { service, env, relay }));
  } finally {
    await relay?.down().catch(() => undefined);
    await service.stop();
  }
}

/** One JSON request to the service (or its test hooks); throws unless it answers 2xx. */
export async function serviceRequest(base, method, path, body, token) {
  const headers = { 'content-type': 'application/json' };
  if (token) headers.authorization = `Bearer ${token}`;
  const res = await fetch(base + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await res.text();
  assert.ok(res.ok, `${method} ${path}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

/** Asks the service for a sign-in link for `email` and returns the link it e-mailed. */
export async function requestLink(base, email) {
  await serviceRequest(base, 'POST', '/auth/request', { email });
  return outboxLink(base, email);
}

/** The last link the service e-mailed to `email`. */
export async function outboxLink(base, email) {
  const { items } = await serviceRequest(base, 'GET', `/__test/outbox?email=${encodeURIComponent(email)}`);
  return items.at(-1)?.link;
}

/**
 * A user signed up without the program (a link verified over HTTP), with the onboarding skipped
 * when asked, so no later start of the program is sent there: `{ token, user }`.
 */
export async function signUp(base, email, { skipOnboarding = false } = {}) {
  const link = new URL(await requestLink(base, email));
  const verified = await serviceRequest(base, 'POST', '/auth/verify', { token: link.searchParams.get('token'), deviceId: 'e2e' });
  if (skipOnboarding) await serviceRequest(base, 'POST', '/standards/skip', {}, verified.sessionToken);
  return { token: verified.sessionToken, user: verified.user };
}
