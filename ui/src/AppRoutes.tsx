import { Navigate, Route, Routes } from 'react-router';
import { useAppStore } from './store/appStore';
import { Sidebar } from '../shell/Sidebar';
import { LoginScreen } from '../shell/LoginScreen';
import { ChatPage } from '../shell/ChatPage';
import { HistoryPage } from '../shell/HistoryPage';
import { SettingsPage } from '../shell/SettingsPage';
import { EstimatesPage } from '../estimates/EstimatesPage';
import { OnboardingPage } from '../standards/OnboardingPage';
import { StandardsPage } from '../standards/StandardsPage';
import { BillingPage } from '../standards/BillingPage';
import { DrawingsPage } from '../standards/DrawingsPage';

export function AppRoutes() {
  const user = useAppStore((s) => s.user);
  if (!user) return <LoginScreen />;
  return (
    <div className="h-screen flex bg-bg text-fg">
      <Sidebar />
      <main className="flex-1 overflow-hidden">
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
      </main>
    </div>
  );
}
