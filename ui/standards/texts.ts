// The standards screen's own texts, and the summary's that the onboarding review shows too.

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
  /** Said whatever the failure carries: an empty field after a failed load must not pass for "no standards yet". */
  loadFailed: (detail: string) =>
    `Не удалось загрузить ваши стандарты${detail ? `: ${detail.replace(/\.$/, '')}` : ''}. Сохранение заменит описание, которое хранит сервис.`,
  saveFailed: 'не удалось сохранить',
};
