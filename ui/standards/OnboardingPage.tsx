import { PlaceholderScreen } from '../src/PlaceholderScreen';
import { standardsTexts } from './texts';

export function OnboardingPage() {
  return <PlaceholderScreen title={standardsTexts.onboardingTitle} />;
}
