import { PlaceholderScreen } from '../src/PlaceholderScreen';
import { standardsTexts } from './texts';

export function StandardsPage() {
  return <PlaceholderScreen title={standardsTexts.standardsTitle} />;
}
