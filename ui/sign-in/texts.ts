// The sign-in screen's own texts.

export const loginTexts = {
  product: 'MORVEX',
  badge: 'MO',
  subtitleForm: 'Войдите по email',
  subtitleSent: 'Проверьте почту',
  subtitleVerifying: 'Проверяем ссылку…',
  emailPlaceholder: 'designer@example.ru',
  send: 'Отправить ссылку',
  sending: 'Отправляем…',
  sendFailed: 'Не удалось отправить письмо',
  linkInvalid: 'Ссылка недействительна или истекла',
  sentTo: 'Ссылка отправлена на ',
  sendAgain: 'Отправить ещё раз',
  verifying: 'Входим в аккаунт…',
  note1: 'На указанный email придёт ссылка для входа.',
  note2: 'Пароль не нужен — просто нажмите на кнопку в письме.',
  openMail: 'Откройте письмо и нажмите ',
  openButton: '«Открыть MORVEX»',
  linkValid: 'Ссылка действительна 15 минут.',
};
