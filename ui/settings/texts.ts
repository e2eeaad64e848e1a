// The settings screen's own texts.

export const settingsTexts = {
  back: 'В чат',
  backTooltip: 'Вернуться в чат',
  title: 'Настройки',
  exchangeTitle: 'Папка обмена с Базисом',
  exchangeSaves: 'MORVEX сохраняет сгенерированные скрипты в',
  exchangeFolder: '<папка>',
  exchangeScript: 'zelk_XX.js',
  exchangeInBazis: '. В Базисе они появятся в меню',
  exchangeMenu: 'Scripts → exchange → input',
  browse: 'Обзор…',
  onboardingTitle: 'Онбординг и стандарты',
  onboardingText: 'Пройти вводный опрос заново — задать новые вопросы про ваш стиль работы или обновить свободный рассказ.',
  onboardingButton: 'Пройти онбординг заново',
  accountTitle: 'Аккаунт',
  accountText: 'Тариф, лимиты, оплата — шаг 9.',
};
