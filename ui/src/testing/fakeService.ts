import { vi } from 'vitest';

// Taken at start: a test may stub the global URL to watch the page's object URLs.
const Url = globalThis.URL;

/** The service address the page tests give the program's bridge. */
export const SERVICE_URL = 'http://svc.test';

/** One request a page sent to the service. */
export interface ServiceRequest {
  method: string;
  /** The address's path, without its query. */
  path: string;
  url: string;
  /** A JSON text body parsed; any other body as it was sent. */
  body: any;
  headers: Headers;
  /** Answers a held request. */
  answer(status: number, body: unknown): void;
  /** Fails a held request as a lost connection does. */
  fail(): void;
  /** Whether the page cancelled it. */
  aborted: boolean;
}

export type Responder = (request: ServiceRequest) => Response | Promise<Response>;

export interface FakeService {
  requests: ServiceRequest[];
  /** Answers by "METHOD /path", else by "/path"; a test may change them at any time. */
  routes: Record<string, Responder>;
  /** The requests sent to a path, in order. */
  sent(path: string, method?: string): ServiceRequest[];
  fetch: ReturnType<typeof vi.fn>;
}

/** A JSON answer. */
export function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });
}

/** A route that always gives this JSON answer. */
export const reply =
  (body: unknown, status = 200): Responder =>
  () =>
    json(body, status);

function parsed(body: unknown): unknown {
  if (typeof body !== 'string') return body;
  try {
    return JSON.parse(body);
  } catch {
    return body;
  }
}

/**
 * Stands in for the remote service behind the page's fetch. A request no route names is answered with
 * an empty JSON object, or, with `unrouted: 'hold'`, held until the test answers or fails it.
 */
export function installFakeService(
  routes: Record<string, Responder> = {},
  { unrouted = reply({}) }: { unrouted?: Responder | 'hold' } = {},
): FakeService {
  const requests: ServiceRequest[] = [];
  const fetch = vi.fn((url: string, init: RequestInit = {}) => {
    const method = init.method ?? 'GET';
    const path = new Url(url).pathname;
    return new Promise<Response>((resolve, reject) => {
      const request: ServiceRequest = {
        method,
        path,
        url,
        body: parsed(init.body),
        headers: new Headers(init.headers),
        answer: (status, body) => resolve(json(body, status)),
        fail: () => reject(new TypeError('Load failed')),
        aborted: false,
      };
      requests.push(request);
      // A cancelled request ends as the web view ends it, whether or not it was answered.
      const signal = init.signal;
      const abort = () => {
        request.aborted = true;
        reject(signal?.reason ?? new DOMException('The operation was aborted.', 'AbortError'));
      };
      if (signal?.aborted) return abort();
      signal?.addEventListener('abort', abort, { once: true });
      const named = (service.routes[`${method} ${path}`] ?? service.routes[path]) as Responder | undefined;
      const route = named ?? unrouted;
      if (route === 'hold') return;
      Promise.resolve()
        .then(() => route(request))
        .then(resolve, reject);
    });
  });
  const service: FakeService = {
    requests,
    routes,
    sent: (path, method) => requests.filter((r) => r.path === path && (method === undefined || r.method === method)),
    fetch,
  };
  vi.stubGlobal('fetch', fetch);
  return service;
}
