// Texts of the chat page and of the voice control.

export const voiceTexts = {
  record: 'Записать голосом',
  stop: 'Остановить (',
  stopTooltip: 'Остановить запись',
  transcribing: 'Расшифровка…',
  micDenied: 'Доступ к микрофону запрещён. Разрешите в системе.',
  startFailed: 'Не удалось запустить запись',
  tooShort: 'Слишком короткая запись',
  transcribeFailed: 'Ошибка распознавания',
};
