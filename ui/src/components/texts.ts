// Texts of the shared components.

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

export const dialogTexts = {
  close: 'Закрыть',
};
