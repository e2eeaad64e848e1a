import { useNavigate } from 'react-router';
import { Clock, MessageSquare, Trash2 } from 'lucide-react';
import { ask } from '../src/messages';
import { useAppStore } from '../src/store/appStore';
import type { Chat } from '../src/types';
import { historyTexts as t } from './texts';

const timeFormat = new Intl.DateTimeFormat('ru-RU', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const dateFormat = new Intl.DateTimeFormat('ru-RU', { day: '2-digit', month: '2-digit', year: 'numeric' });

/** "сегодня, HH:MM" on today's calendar date, else "DD.MM.YYYY HH:MM" (local time). */
export function formatChatTime(ms: number): string {
  const at = new Date(ms);
  const now = new Date();
  const time = timeFormat.format(at);
  const sameDay =
    at.getFullYear() === now.getFullYear() && at.getMonth() === now.getMonth() && at.getDate() === now.getDate();
  return sameDay ? `${t.today}${time}` : `${dateFormat.format(at)} ${time}`;
}

/** The user's requests and errors, and the answers that carry a script; never the greeting. */
export function messageCount(chat: Pick<Chat, 'messages'>): number {
  return chat.messages.filter((m) => m.role !== 'ai' || (typeof m.js === 'string' && m.js !== '')).length;
}

/** Newest first; chats with equal times keep the store's order. The store's list is left alone. */
export function historyOrder(chats: readonly Chat[]): Chat[] {
  return [...chats].sort((a, b) => b.updatedAt - a.updatedAt);
}

function ChatRow({ chat, onOpen, onDelete }: { chat: Chat; onOpen(): void; onDelete(): void }) {
  const model = chat.currentDsl;
  const dims = model?.dimensions;
  return (
    <div
      role="button"
      tabIndex={0}
      className="card group flex items-center gap-3 cursor-pointer hover:border-accent/50"
      onClick={onOpen}
      onKeyDown={(e) => {
        if (e.target === e.currentTarget && (e.key === 'Enter' || e.key === ' ')) {
          e.preventDefault();
          onOpen();
        }
      }}
    >
      <MessageSquare size={16} className="shrink-0 text-muted group-hover:text-accent" />
      <div className="flex-1 min-w-0">
        <div className="font-medium truncate">{chat.title}</div>
        <div className="mt-1 flex flex-wrap items-center gap-x-3 gap-y-1 text-sm text-muted">
          <span className="flex items-center gap-1">
            <Clock size={11} />
            {formatChatTime(chat.updatedAt)}
          </span>
          {model && typeof model.type === 'string' && model.type !== '' ? (
            <span>
              {t.type}
              {model.type}
            </span>
          ) : null}
          {model && dims ? <span>{`${dims.W}×${dims.H}×${dims.D}${t.mm}`}</span> : null}
          {model ? (
            <span>
              {t.api}
              {model.api === 'v5' ? t.apiV5 : t.apiLegacy}
            </span>
          ) : null}
          <span>
            {messageCount(chat)}
            {t.messages}
          </span>
        </div>
      </div>
      <button
        type="button"
        title={t.deleteTooltip}
        aria-label={t.deleteTooltip}
        className="shrink-0 p-1 text-muted hover:text-red-400 opacity-0 group-hover:opacity-100 focus:opacity-100 transition-opacity"
        onClick={(e) => {
          e.stopPropagation();
          onDelete();
        }}
      >
        <Trash2 size={14} />
      </button>
    </div>
  );
}

export function HistoryPage() {
  const chats = useAppStore((s) => s.chats);
  const setActiveChat = useAppStore((s) => s.setActiveChat);
  const deleteChat = useAppStore((s) => s.deleteChat);
  const navigate = useNavigate();

  const open = (id: string) => {
    setActiveChat(id);
    navigate('/chat');
  };

  const remove = async (id: string) => {
    if (await ask(t.deleteConfirm)) deleteChat(id);
  };

  return (
    <div className="h-full flex flex-col">
      <header className="px-6 py-4 border-b border-border">
        <h1 className="text-lg font-semibold">{t.title}</h1>
        <p className="text-sm text-muted">{t.hint}</p>
      </header>
      <div className="flex-1 overflow-y-auto p-6">
        {chats.length === 0 ? (
          <div className="card">
            <p className="text-sm text-muted">{t.empty}</p>
          </div>
        ) : (
          <div className="max-w-3xl flex flex-col gap-2" data-testid="history-list">
            {historyOrder(chats).map((chat) => (
              <ChatRow
                key={chat.id}
                chat={chat}
                onOpen={() => open(chat.id)}
                onDelete={() => void remove(chat.id)}
              />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
