import { PlaceholderScreen } from '../src/PlaceholderScreen';
import { screenTitles } from './texts';

export function SettingsPage() {
  return <PlaceholderScreen title={screenTitles.settings} />;
}
