// The shell's own texts.

export const sidebarTexts = {
  product: 'MORVEX',
  logoAlt: 'MORVEX',
  newModel: 'Новая модель',
  nav: {
    chat: 'Генерация моделей',
    boq: 'Смета (BOQ)',
    drawings: 'Чертежи DXF',
    history: 'История',
    standards: 'Стандарты',
    settings: 'Настройки',
    billing: 'Биллинг',
  },
  bazisLabel: 'Базис: ',
  bazisRunning: 'запущен',
  bazisNotFound: 'не найден',
  credits: 'Кредиты:',
  balancePending: '…',
  signOut: 'Выйти',
};

export const loginTexts = {
  product: 'MORVEX',
  badge: 'MO',
  subtitleForm: 'Войдите по email',
  subtitleSent: 'Проверьте почту',
  subtitleVerifying: 'Проверяем ссылку…',
  emailPlaceholder: 'designer@example.ru',
  send: 'Отправить ссылку',
  sending: 'Отправляем…',
  sendFailed: 'Не удалось отправить письмо',
  linkInvalid: 'Ссылка недействительна или истекла',
  sentTo: 'Ссылка отправлена на ',
  sendAgain: 'Отправить ещё раз',
  verifying: 'Входим в аккаунт…',
  note1: 'На указанный email придёт ссылка для входа.',
  note2: 'Пароль не нужен — просто нажмите на кнопку в письме.',
  openMail: 'Откройте письмо и нажмите ',
  openButton: '«Открыть MORVEX»',
  linkValid: 'Ссылка действительна 15 минут.',
};

export const historyTexts = {
  title: 'История моделей',
  hint: 'Кликните по чату, чтобы продолжить работу над моделью.',
  empty: 'История пока пуста. Создайте первую модель во вкладке «Новая модель».',
  today: 'сегодня, ',
  type: 'Тип: ',
  mm: ' мм',
  api: 'API: ',
  apiV5: 'v5',
  apiLegacy: 'Legacy',
  messages: ' сообщ.',
  deleteTooltip: 'Удалить чат',
  deleteConfirm: 'Удалить этот чат безвозвратно?',
};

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

export const screenTitles = {
  chat: 'Генерация моделей',
  history: 'История',
  settings: 'Настройки',
};
