import { PlaceholderScreen } from '../src/PlaceholderScreen';
import { standardsTexts } from './texts';

export function DrawingsPage() {
  return <PlaceholderScreen title={standardsTexts.drawingsTitle} />;
}
