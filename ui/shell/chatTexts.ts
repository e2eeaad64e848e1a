// Texts of the chat page and of the voice control.

export const voiceTexts = {
  record: 'Записать голосом',
  stop: 'Остановить (',
  stopTooltip: 'Остановить запись',
  transcribing: 'Расшифровка…',
  micDenied: 'Доступ к микрофону запрещён. Разрешите в системе.',
  startFailed: 'Не удалось запустить запись',
  noMicrophone: 'Микрофон не найден. Подключите микрофон и попробуйте снова.',
  tooShort: 'Слишком короткая запись',
  transcribeFailed: 'Ошибка распознавания',
};

export const chatTexts = {
  newModel: 'Новая модель',
  subtitle: 'Опишите изделие или загрузите ТЗ',
  placeholder: 'Например: гардеробный шкаф 2400×2700×600, 4 двери…',
  download: 'Скачать .js для Базиса',
  copy: 'Копировать скрипт',
  copied: 'Скопировано',
  downloadedTo: 'Файл сохранён: ',
  downloadFailed: 'Не удалось скачать: ',

  defaultType: 'Изделие',
  byBrief: 'по ТЗ',
  resultDone: 'Модель успешно сформирована.',
  resultNoScript: 'Модель получена, но скрипта для Базиса в ответе сервиса нет.',
  resultNoModel: 'Скрипт для Базиса получен, но модели в ответе сервиса нет.',
  resultEmpty: 'Сервис ответил без модели и без скрипта для Базиса.',
  resultValidated: 'Скрипт прошёл сквозную валидацию и готов к запуску в Базис-Мебельщик.',
  notSaved:
    '⚠️ Не удалось автоматически сохранить .js в папку обмена. Проверьте путь в **Настройках** и используйте кнопку «Скачать».',

  fileButton: 'Загрузить ТЗ: PDF, DXF, фото или JSON эталон',
  imageAttached: 'Изображение прикреплено',
  removeImage: 'убрать',
  dropTitle: '📥 Перетащите ТЗ',
  dropKinds: 'PDF · DXF · фото · JSON эталон',
  dwgRefused: '❌ DWG (бинарный формат AutoCAD) пока не поддерживается.\nЭкспортируйте чертёж в DXF или PDF — оба работают.',
  formatRefused: (ext: string) =>
    `❌ Формат ${ext} не поддерживается.\nПоддерживаемые: PDF, DXF, JPG/PNG (фото), JSON (эталон).`,
  badStructure: '❌ Неверный формат JSON. Нужна структура export_json_v3_4.js',
  parseFailed: '❌ Ошибка парсинга JSON: ',
  pdfFailed: '❌ Ошибка анализа PDF: ',
  dxfFailed: '❌ Ошибка анализа DXF: ',

  briefTitle: 'Анализ ТЗ:',
  confidence: 'уверенность ',
  dismiss: 'Отменить',
  useBrief: 'Использовать это ТЗ',
  type: 'Тип:',
  size: 'Размеры:',
  style: 'Стиль:',
  color: 'Цвет:',
  carcass: 'Корпус:',
  facade: 'Фасад:',
  sections: 'Секции:',
  features: 'Особенности: ',
  constraints: 'Требования: ',

  toEstimate: 'Передать в смету',
  transferring: 'Анализ...',
  estimateDone: (id: number | string) => `Смета #${id} создана`,
  noModel: 'Нет данных модели для передачи в смету',
  noPanels: '⚠️ Не удалось извлечь панели из модели. DSL пустой?',
  transferFailed: '❌ Ошибка передачи в смету: ',
};

export const referenceTexts = {
  title: 'Добавить эталонную модель',
  subtitle: 'Модель будет добавлена в обучающий датасет',
  overview: '📊 Обзор модели:',
  type: 'Тип:',
  size: 'Габариты:',
  panels: 'Панелей:',
  fasteners: 'Крепёж:',
  materials: 'Материалы:',
  more: ' ещё',
  category: '🏷️ Категория модели:',
  path: '📂 Путь к JSON файлу:',
  pathPlaceholder: 'C:\\Users\\...\\Desktop\\model_for_ai.json',
  pathHint: 'Укажите полный путь к исходному JSON файлу на диске',
  warning:
    '⚠️ Убедитесь что модель прошла проверку в Базисе и все правки внесены. Некорректные данные снизят качество обучения.',
  cancel: 'Отмена',
  commit: 'Добавить в датасет',
  failed: '❌ Ошибка: ',
};
