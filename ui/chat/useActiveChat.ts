import { useEffect, useRef } from 'react';
import { useAppStore } from '../src/store/appStore';

/** The chat the page shows; once per showing, one is made active when none is. */
export function useActiveChat() {
  const chats = useAppStore((s) => s.chats);
  const activeChatId = useAppStore((s) => s.activeChatId);
  const checkedActive = useRef(false);

  useEffect(() => {
    if (checkedActive.current) return;
    checkedActive.current = true;
    const { chats: all, activeChatId: id, createChat } = useAppStore.getState();
    if (!id || !all.some((c) => c.id === id)) createChat();
  }, []);

  const activeChat = chats.find((c) => c.id === activeChatId) ?? null;
  return { activeChat, activeChatId, messages: activeChat?.messages ?? [] };
}
