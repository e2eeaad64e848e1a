import type { ReactNode } from 'react';
import { ScreenBoundary } from './ErrorBoundary';
import { Sidebar } from './Sidebar';

/**
 * The signed-in window: the sidebar, and the current screen beside it, which scrolls itself. A screen
 * that fails to draw is replaced by a message; the sidebar stays.
 */
export function PageFrame({ children }: { children: ReactNode }) {
  return (
    <div className="h-screen flex bg-bg text-fg">
      <Sidebar />
      <main className="flex-1 overflow-hidden">
        <ScreenBoundary>{children}</ScreenBoundary>
      </main>
    </div>
  );
}
