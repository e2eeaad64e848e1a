// The standards, onboarding, billing and drawings screens' own texts.

export const standardsTexts = {
  onboardingTitle: 'Онбординг',
  standardsTitle: 'Стандарты',
  billingTitle: 'Биллинг',
  drawingsTitle: 'Чертежи DXF',
};
