// The standards, onboarding, questionnaire, billing and drawings screens' own texts.

/** A row without a value in the summary of the standards screen and of the review. */
export const GLOBAL_DEFAULT = 'глобальный дефолт';
export const NOT_MENTIONED_DEFAULT = 'не упомянуто → глобальный дефолт';

export const summaryTexts = {
  mainHeading: 'Основные параметры (что понял AI)',
  reviewMainHeading: 'Основные параметры',
  carcass: 'Материал каркаса',
  fastener: 'Крепёж',
  backPanel: 'Задняя стенка',
  plinth: 'Цоколь',
  edge: 'Кромка',
  mm: ' мм',
  prohibitions: 'Запреты',
  bullet: '• ',
  typeSpecific: 'Специфика по типам',
  notes: 'Дополнительные заметки',
};

export const standardsPageTexts = {
  back: 'В чат',
  title: 'Мои стандарты',
  subtitle: 'Все модели генерируются с учётом ваших правил.',
  storyTitle: 'Ваш рассказ',
  storyLine: 'Свободный текст или диктовка. AI перечитает и обновит правила ниже.',
  placeholder: 'Опишите ваши стандарты…',
  reread: 'Перечитать AI',
  save: 'Сохранить стандарты',
  saving: 'Сохраняю…',
  saved: 'Сохранено',
  loadFailed: 'не удалось загрузить',
  saveFailed: 'не удалось сохранить',
};

export const STANDARDS_EXAMPLE =
  'Работаю на ЛДСП 18 мм, задняя стенка МДФ 6 в паз, всё на эксцентриках SH_F18, никаких конфирматов. Цоколь 100 мм отдельный, ножки не ставим. Кромка ABS 0.4. Для шкафов купе двери Aristo, ящики Blum Tandembox. Для кухонь — петли Blum на 40 мм, столешница постформинг…';

export const onboardingTexts = {
  badge: 'Первый вход',
  heading: 'Расскажите как вы делаете мебель',
  choiceLine: 'Выберите удобный способ: ответить на вопросы или рассказать свободным текстом',
  questionsEmoji: '📋',
  questionsTitle: 'Ответить на вопросы',
  questionsTag: 'Рекомендуем',
  questionsLine: '12 простых вопросов с вариантами ответа. Быстро и структурированно. Займёт 2-3 минуты.',
  freeEmoji: '💬',
  freeTitle: 'Рассказать свободно',
  freeLine: 'Наговорите или напишите текстом — AI сам разберёт на стандарты. Для опытных пользователей.',
  skip: 'Пропустить — использовать глобальные стандарты',
  freeTextLine:
    'Наговорите или напишите свободным текстом — как объяснили бы новому сотруднику. AI сам разберёт на стандарты. 30–60 секунд.',
  example: 'Пример',
  voice: '🎙 Записать голосом',
  text: '⌨ Написать текстом',
  voiceHint:
    'Нажмите «Записать голосом», расскажите как делаете мебель. После остановки текст появится в поле ниже — можно поправить.',
  voicePlaceholder: 'Здесь появится расшифровка вашего голоса…',
  textPlaceholder: 'Опишите ваши стандарты: материал каркаса, крепёж, задняя стенка, цоколь, кромка, любые запреты…',
  back: 'Назад',
  submit: 'Готово, разобрать стандарты',
  submitting: 'AI разбирает ваш рассказ на стандарты…',
  submitFailed: 'Не удалось обработать',
  reviewBadge: 'Готово',
  reviewHeading: 'Вот как я понял ваши стандарты',
  reviewLine: 'Если всё верно — жмите продолжить. Если что-то не так, поправить можно в разделе «Стандарты».',
  rawText: 'Ваш исходный текст',
  continue: 'Продолжить → в чат',
};

export const questionnaireTexts = {
  loading: 'Загрузка вопросов...',
  loadError: 'Ошибка загрузки',
  back: 'Назад',
  cancel: 'Отмена',
  next: 'Далее',
  finish: 'Завершить',
  sending: 'Отправка...',
  question: 'Вопрос ',
  of: ' из ',
  done: 'Готово',
  resultHeading: 'Ваша конфигурация создана',
  resultLine: 'MORVEX теперь знает ваши стандарты и будет учитывать их при генерации моделей',
  parameters: 'Параметров настроено',
  rules: 'Правил активировано',
  activeRules: 'Активные правила',
  more: ' ещё',
  showAll: 'Показать все параметры (',
  andMore: '... и ещё ',
  parametersWord: ' параметров',
  continue: 'Продолжить в MORVEX',
  note: 'Вы всегда можете изменить эти настройки в разделе «Стандарты»',
};

// The hook's failure texts are English, as the native side's are.
export const questionnaireFailures = {
  load: 'Failed to load questions',
  loadConsole: 'Failed to load onboarding questions:',
  submit: 'Failed to submit answers',
  getConfiguration: 'Failed to get user configuration',
  reset: 'Failed to reset configuration',
};

export const billingTexts = {
  title: 'Биллинг и кредиты',
  subtitle: 'Тарифы, пакеты кредитов и история платежей',
  world: '🌍 Мир (Stripe)',
  russia: '🇷🇺 Россия (ЮKassa)',
  history: 'История',
  balance: 'Текущий баланс',
  credits: 'кредитов',
  costNote: 'Текстовый промпт = 10 кр · С фото = 15 кр',
  activePlan: 'Активный тариф',
  freePlan: 'Free',
  until: 'до',
  subscriptions: 'Подписки',
  packs: 'Пакеты кредитов (разовая покупка)',
  active: 'Активен',
  perMonth: 'в месяц',
  creditsPerMonth: ' кредитов/мес',
  creditsSuffix: ' кредитов',
  subscribe: 'Оформить',
  currentPlan: 'Текущий план',
  buy: 'Купить',
  loading: 'Загрузка биллинга...',
  loadFailedConsole: 'Billing load failed:',
  loadFailed: 'Не удалось загрузить биллинг: ',
  retry: 'Повторить',
  error: 'Ошибка: ',
  unsafeRedirect: 'Ошибка: страница оплаты открывается только по адресу https://, а сервис прислал ',
  noRedirect: 'Ошибка: сервис не прислал адрес страницы оплаты',
  free: 'Бесплатно',
  freeWorld: 'Free',
  rub: ' ₽',
  mockTitle: ' — Mock режим',
  stripe: 'Stripe',
  yukassa: 'ЮKassa',
  mockText: 'Реальный биллинг ещё не подключён. Это симуляция оплаты для тестирования интеграции.',
  toPay: 'К оплате:',
  arrow: '→ ',
  intentId: 'Intent ID: ',
  refuse: '❌ Отказ',
  pay: 'Оплатить (симуляция)',
  historyTitle: 'История операций',
  noTransactions: 'Пока нет операций',
  date: 'Дата',
  operation: 'Операция',
  creditsColumn: 'Кредиты',
  balanceColumn: 'Баланс',
  close: 'Закрыть',
};

export const TRANSACTION_KIND_LABELS: Record<string, string> = {
  grant: '🎁 Начисление',
  purchase: '💳 Покупка',
  consumption: '⚡ Списание',
  refund: '↩️ Возврат',
  adjustment: '⚙️ Корректировка',
};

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
