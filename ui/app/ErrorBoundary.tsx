import { Component, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { TriangleAlert } from 'lucide-react';
import { boundaryTexts as t } from './texts';

interface BoundaryProps {
  children: ReactNode;
  /** What shows in place of the failed part; `retry` draws it again. */
  fallback: (retry: () => void) => ReactNode;
}

/** Catches a failure while its part draws, so only that part is replaced, not the whole window. */
class Boundary extends Component<BoundaryProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: { componentStack?: string | null }) {
    console.error(t.console, error, info.componentStack ?? '');
  }

  render() {
    return this.state.failed ? this.props.fallback(() => this.setState({ failed: false })) : this.props.children;
  }
}

function Failure({ title, line, children }: { title: string; line: string; children: ReactNode }) {
  return (
    <div className="h-full flex items-center justify-center p-6" role="alert">
      <div className="card max-w-md w-full space-y-4 text-center">
        <TriangleAlert size={32} className="mx-auto text-red-400" />
        <h1 className="text-lg font-semibold">{title}</h1>
        <p className="text-sm text-muted">{line}</p>
        <div className="flex flex-wrap justify-center gap-3">{children}</div>
      </div>
    </div>
  );
}

/**
 * The current screen, or in its place a message with a way back. Moving to another screen (through the
 * sidebar too) starts afresh; the sidebar beside it stays usable.
 */
export function ScreenBoundary({ children }: { children: ReactNode }) {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  return (
    <Boundary
      key={pathname}
      fallback={(retry) => (
        <Failure title={t.screenTitle} line={t.screenLine}>
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => {
              navigate('/chat');
              retry();
            }}
          >
            {t.backToChat}
          </button>
          <button type="button" className="btn" onClick={retry}>
            {t.reopen}
          </button>
        </Failure>
      )}
    >
      {children}
    </Boundary>
  );
}

/** The last guard, for a failure outside any screen (the sign-in form, the frame): a reload. */
export function WindowBoundary({ children }: { children: ReactNode }) {
  return (
    <Boundary
      fallback={() => (
        <div className="h-screen bg-bg text-fg">
          <Failure title={t.windowTitle} line={t.windowLine}>
            <button type="button" className="btn btn-primary" onClick={() => window.location.reload()}>
              {t.reload}
            </button>
          </Failure>
        </div>
      )}
    >
      {children}
    </Boundary>
  );
}
