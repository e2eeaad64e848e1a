// The onboarding screen's and the questionnaire's own texts.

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
