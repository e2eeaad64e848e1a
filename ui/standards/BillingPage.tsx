import { PlaceholderScreen } from '../src/PlaceholderScreen';
import { standardsTexts } from './texts';

export function BillingPage() {
  return <PlaceholderScreen title={standardsTexts.billingTitle} />;
}
