import { lazy, Suspense } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { useAppStore } from '../src/store/appStore';
import { LoginScreen } from '../sign-in/LoginScreen';
import { PageFrame } from './PageFrame';

// The route table. Screens load on demand so the main script holds only the frame, the sign-in gate
// and the clients.
const ChatPage = lazy(() => import('../chat/ChatPage').then((m) => ({ default: m.ChatPage })));
const HistoryPage = lazy(() => import('../history/HistoryPage').then((m) => ({ default: m.HistoryPage })));
const SettingsPage = lazy(() => import('../settings/SettingsPage').then((m) => ({ default: m.SettingsPage })));
const EstimatesPage = lazy(() => import('../estimates/EstimatesPage').then((m) => ({ default: m.EstimatesPage })));
const OnboardingPage = lazy(() => import('../onboarding/OnboardingPage').then((m) => ({ default: m.OnboardingPage })));
const StandardsPage = lazy(() => import('../standards/StandardsPage').then((m) => ({ default: m.StandardsPage })));
const BillingPage = lazy(() => import('../billing/BillingPage').then((m) => ({ default: m.BillingPage })));
const DrawingsPage = lazy(() => import('../drawings/DrawingsPage').then((m) => ({ default: m.DrawingsPage })));

export function AppRoutes() {
  const user = useAppStore((s) => s.user);
  if (!user) return <LoginScreen />;
  return (
    <PageFrame>
      <Suspense fallback={null}>
        <Routes>
          <Route path="/onboarding" element={<OnboardingPage />} />
          <Route path="/chat" element={<ChatPage />} />
          <Route path="/boq" element={<EstimatesPage />} />
          <Route path="/billing" element={<BillingPage />} />
          <Route path="/drawings" element={<DrawingsPage />} />
          <Route path="/history" element={<HistoryPage />} />
          <Route path="/standards" element={<StandardsPage />} />
          <Route path="/settings" element={<SettingsPage />} />
          <Route path="*" element={<Navigate to="/chat" replace />} />
        </Routes>
      </Suspense>
    </PageFrame>
  );
}
