import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { BrowserRouter } from 'react-router';
import { AppRoutes } from './AppRoutes';
import { WindowBoundary } from './ErrorBoundary';
import { UndoHistoryEnd } from './UndoHistoryEnd';

// The screens' query client, made once for the page's whole life and provided to all of them. No
// screen runs a query yet, so nothing reads it; it is here for the screens that will.
const queryClient = new QueryClient();

export function App() {
  return (
    <WindowBoundary>
      <QueryClientProvider client={queryClient}>
        <BrowserRouter>
          <AppRoutes />
          <UndoHistoryEnd />
        </BrowserRouter>
      </QueryClientProvider>
    </WindowBoundary>
  );
}
