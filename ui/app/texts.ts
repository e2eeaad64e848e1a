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
