// The frame's own texts: the sidebar.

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

// What a screen that failed to draw shows in its place, and what the window shows when the frame
// itself failed.
export const boundaryTexts = {
  screenTitle: 'На этой странице произошла ошибка',
  screenLine: 'Экран не удалось показать. Остальная программа работает: вернитесь в чат или откройте экран заново.',
  backToChat: 'Вернуться в чат',
  reopen: 'Открыть экран заново',
  windowTitle: 'В программе произошла ошибка',
  windowLine: 'Окно не удалось показать. Перезагрузите его, чтобы продолжить работу.',
  reload: 'Перезагрузить окно',
  console: 'Screen failed to render:',
};
