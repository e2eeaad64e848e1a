import { PlaceholderScreen } from '../src/PlaceholderScreen';
import { screenTitles } from './texts';

export function ChatPage() {
  return <PlaceholderScreen title={screenTitles.chat} />;
}
