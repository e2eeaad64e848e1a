// The history screen's own texts.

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
