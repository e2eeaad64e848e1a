import type { ReactElement, ReactNode } from 'react';
import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { vi } from 'vitest';
import { setAuthToken } from '../api/service';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from './fakeBridge';
import { installFakeService, SERVICE_URL, type FakeService, type Responder } from './fakeService';

export interface PageTest {
  bridge: FakeBridge;
  service: FakeService;
  /** The texts of the message boxes shown, in order. */
  boxes: string[];
}

/**
 * The start of a page test: storage cleared, the program's bridge pointing at a fake service, and a
 * stored session token (none with `token: ''`).
 */
export async function startPageTest({
  token = 'tok',
  routes = {},
  unrouted,
}: { token?: string; routes?: Record<string, Responder>; unrouted?: Responder | 'hold' } = {}): Promise<PageTest> {
  localStorage.clear();
  sessionStorage.clear();
  const bridge = installFakeBridge({ serviceUrl: SERVICE_URL });
  const boxes: string[] = [];
  bridge.handlers['plugin:dialog|message'] = ({ message }) => {
    boxes.push(message);
    return null;
  };
  const service = installFakeService(routes, { unrouted });
  await setAuthToken(token);
  return { bridge, service, boxes };
}

/** The end of a page test: the page, fake timers and stand-ins removed. */
export function endPageTest(): void {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  removeFakeBridge();
}

function Where() {
  const { pathname, search } = useLocation();
  return <div data-testid="where">{pathname + search}</div>;
}

/** The address the page is at now. */
export const where = () => screen.getByTestId('where').textContent;

/**
 * Renders a screen at an address, as its route; other addresses show what `elsewhere` gives them, or
 * nothing. With `routed: false` the element is rendered as it is (a route table of its own).
 */
export function renderPage(
  element: ReactElement,
  { at = '/', elsewhere = {}, routed = true }: { at?: string; elsewhere?: Record<string, ReactNode>; routed?: boolean } = {},
) {
  const path = at.split(/[?#]/)[0];
  return render(
    <MemoryRouter initialEntries={[at]}>
      {routed ? (
        <Routes>
          <Route path={path} element={element} />
          {Object.entries(elsewhere).map(([other, shown]) => (
            <Route key={other} path={other} element={shown} />
          ))}
          <Route path="*" element={null} />
        </Routes>
      ) : (
        element
      )}
      <Where />
    </MemoryRouter>,
  );
}
