// The drawings screen's own texts.

export const drawingsTexts = {
  title: 'Чертежи DXF',
  subtitle: 'Генерация производственных чертежей из моделей Базис',
  welcome: 'Добро пожаловать в модуль чертежей',
  welcomeText: 'Выберите модель из списка слева или создайте новый чертёж из готовой модели',
  import: 'Импортировать model_for_ai.json',
  search: 'Поиск чертежей...',
  newDrawing: 'Новый чертёж',
  nothingFound: 'Ничего не найдено',
  noDrawings: 'Нет чертежей',
  total: 'Всего: ',
  approved: 'Утверждено: ',
  dxf: 'DXF',
  fasteners: 'Фурнитура',
  statusApproved: 'Утверждён',
  statusDraft: 'Черновик',
  statusError: 'Ошибка',
  menu: 'Дополнительно',
  exportPdf: 'Экспорт в PDF',
  gostSettings: 'Настройки ГОСТ',
  deleteDrawing: 'Удалить чертёж',
  id: 'ID: ',
  dot: '•',
  status: 'Статус: Черновик',
  lastChange: 'Последнее изменение: 5 минут назад',
  systemMessage:
    'Чат для работы с чертежом. Здесь можно попросить добавить петли, убрать конфирматы, исправить размеры и т.д.',
  placeholder: 'Добавь петли Blum, убери F_con, исправь размеры... (Shift+Enter для новой строки)',
  send: 'Отправить',
  answer: 'Понял ваш запрос. Сейчас обновлю чертёж...',
  assistant: 'AI Помощник',
  thinking: 'AI думает...',
};

/** The toolbar's first line: text, tooltip. */
export const toolbarTexts = {
  createDxf: ['Создать DXF', 'Создать DXF чертёж'],
  fasteners: ['Фурнитура', 'Добавить фурнитуру (Minifix, петли, направляющие)'],
  gost: ['Размеры ГОСТ', 'Исправить размеры по ГОСТ'],
  preview: ['Preview', 'Предпросмотр чертежа'],
  approve: ['Approve', 'Утвердить чертёж и сохранить правила'],
} as const;

export const DRAWING_SUGGESTIONS: { label: string; text: string }[] = [
  { label: '💡 Добавь петли Blum', text: 'Добавь петли Blum для всех дверей' },
  { label: '💡 Убери F_con', text: 'Убери все конфирматы F_con с видимых стенок' },
  { label: '💡 Исправь размеры', text: 'Исправь размеры по ГОСТ (distance=-50)' },
];
