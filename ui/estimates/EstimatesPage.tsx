import { PlaceholderScreen } from '../src/PlaceholderScreen';
import { estimatesTexts } from './texts';

export function EstimatesPage() {
  return <PlaceholderScreen title={estimatesTexts.title} />;
}
