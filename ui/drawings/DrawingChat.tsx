import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { LoaderCircle, Send } from 'lucide-react';
import { serviceApi } from '../src/api/service';
import { cn } from '../src/cn';
import { appendTranscript, VoiceRecorder } from '../src/components/VoiceRecorder';
import { canSend, clampInputHeight, formatMessageTime } from './drawings';
import { DRAWING_SUGGESTIONS, drawingsTexts as t } from './texts';

export interface DrawingChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
  timestamp: Date;
}

const ANSWER_DELAY_MS = 1000;

// The drawing id is accepted for the day the chat is tied to a drawing; its messages are not yet.
export function DrawingChat(_props: { drawingId: number }) {
  const [messages, setMessages] = useState<DrawingChatMessage[]>(() => [
    { role: 'system', content: t.systemMessage, timestamp: new Date() },
  ]);
  const [input, setInput] = useState('');
  const [pending, setPending] = useState(false);
  const endRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const answerTimer = useRef<number | null>(null);

  useEffect(
    () => () => {
      if (answerTimer.current !== null) window.clearTimeout(answerTimer.current);
    },
    [],
  );

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ behavior: 'smooth' });
  }, [messages]);

  useLayoutEffect(() => {
    const el = inputRef.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${clampInputHeight(el.scrollHeight)}px`;
  }, [input]);

  const send = () => {
    if (!canSend(input, pending)) return;
    setMessages((list) => [...list, { role: 'user', content: input, timestamp: new Date() }]);
    setInput('');
    setPending(true);
    answerTimer.current = window.setTimeout(() => {
      answerTimer.current = null;
      setMessages((list) => [...list, { role: 'assistant', content: t.answer, timestamp: new Date() }]);
      setPending(false);
    }, ANSWER_DELAY_MS);
  };

  return (
    <div className="flex-1 min-h-0 flex flex-col">
      <div className="flex-1 overflow-y-auto px-6 py-4 space-y-3" data-testid="drawing-messages">
        {messages.map((m, i) => (
          <div key={i} className={cn('flex', m.role === 'user' ? 'justify-end' : 'justify-start')}>
            <div
              className={cn(
                'max-w-[42rem] rounded-lg px-4 py-2',
                m.role === 'user' ? 'bg-accent text-black' : 'bg-panel border border-border',
              )}
              data-role={m.role}
            >
              {m.role === 'assistant' && <div className="text-xs font-medium text-accent mb-1">{t.assistant}</div>}
              <div className={cn('whitespace-pre-wrap text-sm', m.role === 'system' && 'text-muted')}>{m.content}</div>
              <div className={cn('text-xs mt-1', m.role === 'user' ? 'text-black/60' : 'text-muted')}>
                {formatMessageTime(m.timestamp)}
              </div>
            </div>
          </div>
        ))}
        {pending && (
          <div className="flex justify-start">
            <div className="rounded-lg px-4 py-2 bg-panel border border-border flex items-center gap-2 text-sm">
              <LoaderCircle size={16} className="animate-spin text-accent" /> {t.thinking}
            </div>
          </div>
        )}
        <div ref={endRef} />
      </div>
      <div className="shrink-0 border-t border-border px-6 py-3 space-y-2">
        <div className="flex items-end gap-2">
          <textarea
            ref={inputRef}
            rows={1}
            className="input resize-none overflow-hidden"
            placeholder={t.placeholder}
            value={input}
            disabled={pending}
            onChange={(e) => setInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey) {
                e.preventDefault();
                send();
              }
            }}
          />
          <VoiceRecorder
            compact
            disabled={pending}
            transcribe={serviceApi.transcribeAudio}
            onTranscript={(heard) => setInput((current) => appendTranscript(current, heard))}
          />
          <button type="button" className="btn btn-primary" disabled={!canSend(input, pending)} onClick={send}>
            <Send size={16} /> {t.send}
          </button>
        </div>
        <div className="flex flex-wrap gap-2">
          {DRAWING_SUGGESTIONS.map((s) => (
            <button key={s.label} type="button" className="btn text-xs py-1 px-2" onClick={() => setInput(s.text)}>
              {s.label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
