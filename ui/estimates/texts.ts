// The estimate screens' own texts.

export const estimatesTexts = {
  title: 'Смета (BOQ)',
};

export const listTexts = {
  title: 'Смета проектов (BOQ)',
  note: 'Спецификации автоматически создаются на вкладке "Генерация моделей" кнопкой "Передать в смету"',
  routeLead: 'Маршрут работы: ',
  routeSteps: ['Генерация модели', 'Смета', 'Чертежи'],
  routeJoint: ' → ',
  loading: ' Загрузка...',
  empty: 'Пока нет ни одной сметы',
  emptyHint:
    'Перейдите на вкладку "Генерация моделей", сгенерируйте изделие по ТЗ или загрузите эталонную модель, затем нажмите',
  emptyHintAction: '"Передать в смету"',
  openDetails: 'Открыть детали ',
  archiveAsk: 'Архивировать смету?',
  archiveTitle: 'Архивировать',
  loadFailed: 'Не удалось загрузить список смет',
  archiveFailed: 'Не удалось архивировать смету',
  retry: 'Повторить',
};

export const editorTexts = {
  loading: ' Загрузка сметы...',
  loadFailed: 'Не удалось загрузить смету',
  retry: 'Повторить',
  back: ' Назад',
  export: ' Экспорт',
  linked: '🔗 Связана с моделью #',
  changeFailed: 'Изменение не сохранено',
  dismiss: 'Скрыть',
  exportSaved: '✅ Экспорт сохранён: ',
  exportFailed: '❌ Ошибка экспорта: ',
  panels: {
    heading: (lines: number, quantity: number, area: string) => `Панели (${lines} поз., ${quantity} шт, ${area} м²)`,
    add: ' Добавить панель',
    columns: ['Тип', 'Материал', 'Ш×Г×Т (мм)', 'Кол-во', 'м²', '₽/м²', 'Итого ₽'],
    none: 'Панели не найдены',
    subtotal: (code: string) => `Итого по ${code}:`,
    total: 'ВСЕГО материалов:',
    recount: '(пересчёт при сохранении)',
    deleteAsk: 'Удалить панель?',
  },
  hardware: {
    heading: (lines: number, quantity: number) => `Фурнитура (${lines} поз., ${quantity} шт)`,
    add: ' Добавить',
    columns: ['Код', 'Описание', 'Категория', 'Кол-во', 'Цена/шт', 'Итого ₽'],
    none: 'Фурнитура не найдена',
    total: 'ВСЕГО фурнитуры:',
    recount: 'пересчёт',
    deleteAsk: 'Удалить позицию?',
  },
  pieces: ' шт',
  edit: 'Изменить',
  remove: 'Удалить',
  save: 'Сохранить',
  cancel: 'Отмена',
  summary: {
    title: 'Итоговая сводка',
    materials: 'Материалы:',
    hardware: 'Фурнитура:',
    labour: 'Работа:',
    percent: '%',
    costPrice: 'Себестоимость:',
    retail: 'Розничный коэффициент:',
    times: '×',
    retailHint: (text: string) => `(себестоимость × ${text})`,
    total: 'ИТОГО (розница):',
  },
};
