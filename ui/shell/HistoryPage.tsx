import { PlaceholderScreen } from '../src/PlaceholderScreen';
import { screenTitles } from './texts';

export function HistoryPage() {
  return <PlaceholderScreen title={screenTitles.history} />;
}
