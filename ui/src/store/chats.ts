// What a chat is: its id, its first form and its title.
import type { Chat, ChatMessage } from '../types';

export const NEW_CHAT_TITLE = 'Новая модель';
export const IMAGE_ONLY_TEXT = '(изображение)';
export const GREETING_MESSAGE: ChatMessage = {
  role: 'ai',
  text: 'Здравствуйте! Отправьте фото/PDF технического задания или опишите изделие текстом.',
};

export const CHAT_TITLE_TYPE_LABELS: Readonly<Record<string, string>> = {
  wardrobe: 'Шкаф',
  wall_panel: 'Стеновая панель',
  kitchen: 'Кухня',
  vanity: 'Тумба',
  tv_unit: 'ТВ-консоль',
  shelf: 'Стеллаж',
  kitchen_island: 'Кухонный остров',
};

export function newChatId(): string {
  return Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
}

export function newChat(): Chat {
  const now = Date.now();
  return {
    id: newChatId(),
    title: NEW_CHAT_TITLE,
    createdAt: now,
    updatedAt: now,
    messages: [GREETING_MESSAGE],
    currentDsl: null,
  };
}

export function chatTitle(chat: Pick<Chat, 'messages' | 'currentDsl'>): string {
  const firstUser = chat.messages.find((m) => m.role === 'user');
  if (firstUser && typeof firstUser.text === 'string' && firstUser.text !== '') {
    const text = firstUser.text.trim();
    if (text !== '' && text !== IMAGE_ONLY_TEXT) {
      return text.length > 50 ? `${text.slice(0, 47)}…` : text;
    }
  }
  const type = chat.currentDsl?.type;
  if (typeof type === 'string' && type !== '') {
    return Object.hasOwn(CHAT_TITLE_TYPE_LABELS, type) ? CHAT_TITLE_TYPE_LABELS[type] : NEW_CHAT_TITLE;
  }
  return NEW_CHAT_TITLE;
}
