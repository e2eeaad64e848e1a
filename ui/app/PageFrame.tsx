import type { ReactNode } from 'react';
import { Sidebar } from './Sidebar';

/** The signed-in window: the sidebar, and the current screen beside it, which scrolls itself. */
export function PageFrame({ children }: { children: ReactNode }) {
  return (
    <div className="h-screen flex bg-bg text-fg">
      <Sidebar />
      <main className="flex-1 overflow-hidden">{children}</main>
    </div>
  );
}
