// Shared by the test files: an in-process stub on a free loopback port and a plain HTTP client
// that shows status line, headers and body exactly as they came.
import http from 'node:http';
import { createServiceStub } from './server.js';

export async function startStub(options = {}) {
  const stub = createServiceStub(options);
  const { url } = await stub.listen(0, '127.0.0.1');
  return { stub, url, close: () => stub.close() };
}

export function call(base, method, path, { headers = {}, body, token } = {}) {
  const url = new URL(path, base);
  const payload = body === undefined ? undefined
    : Buffer.isBuffer(body) || typeof body === 'string' ? body : JSON.stringify(body);
  const all = { ...headers };
  if (payload !== undefined && !Object.keys(all).some((k) => k.toLowerCase() === 'content-type')) {
    all['content-type'] = 'application/json';
  }
  if (token) all.authorization = `Bearer ${token}`;
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers: all }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: res.statusCode, statusText: res.statusMessage, headers: res.headers, text, json });
      });
    });
    req.on('error', reject);
    if (payload !== undefined) req.write(payload);
    req.end();
  });
}

// Signs a user in the way the page does: request a link, read it from the outbox, verify it.
export async function signIn(base, email) {
  const requested = await call(base, 'POST', '/auth/request', { body: { email } });
  if (requested.status !== 200) throw new Error(`auth/request: ${requested.status} ${requested.text}`);
  const outbox = await call(base, 'GET', `/__test/outbox?email=${encodeURIComponent(email)}`);
  const link = outbox.json.items.at(-1).link;
  const linkToken = new URL(link).searchParams.get('token');
  const verified = await call(base, 'POST', '/auth/verify', { body: { token: linkToken, deviceId: '00000000-0000-4000-8000-000000000000' } });
  if (verified.status !== 200) throw new Error(`auth/verify: ${verified.status} ${verified.text}`);
  return { token: verified.json.sessionToken, user: verified.json.user, link };
}
