import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { Calculator, Check, Copy, Download, Image as ImageIcon, LoaderCircle, Send } from 'lucide-react';
import { serviceApi } from '../src/api/service';
import { appendTranscript, VoiceRecorder } from '../src/components/VoiceRecorder';
import type { ChatMessage } from '../src/types';
import { useMounted } from '../src/useMounted';
import { BriefCard } from './BriefCard';
import { chatTexts as t } from './chatTexts';
import { GENERATION_STAGES, modelOf, PROMPT_EXAMPLES, scriptOf, transferModelId } from './chatRules';
import { ReferenceModelDialog } from './ReferenceModelDialog';
import { useActiveChat } from './useActiveChat';
import { useChatGeneration } from './useChatGeneration';
import { useEstimateHandOver } from './useEstimateHandOver';
import { useFileIntake } from './useFileIntake';
import { useReferenceModel } from './useReferenceModel';
import { useScriptActions, type DownloadNote } from './useScriptActions';

export function ChatPage() {
  const navigate = useNavigate();
  const mounted = useMounted();
  const { activeChat, activeChatId, messages } = useActiveChat();

  // The request being written: its text and an attached image, as base64.
  const [input, setInput] = useState('');
  const [image, setImage] = useState<string | null>(null);

  const { generating, askingChatId, progress, stage, generate } = useChatGeneration(mounted);
  const { copiedKey, downloads, download, copy } = useScriptActions(mounted);
  const referenceModel = useReferenceModel(mounted);
  const { reference } = referenceModel;
  const { brief, takeBrief, dismissBrief, analysing, dragging, rootRef, onFileChosen, dropHandlers } = useFileIntake(
    mounted,
    { attachImage: setImage, offerReference: referenceModel.offer, fillRequest: setInput },
  );
  const { transferMarker, estimates, transferToEstimate } = useEstimateHandOver(mounted, messages);

  const endRef = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ behavior: 'smooth' });
  }, [messages.length, activeChatId]);

  const canSend = !generating && (input.trim() !== '' || image !== null);

  const send = async () => {
    if (generating) return;
    const text = input.trim();
    const attached = image;
    if (text === '' && attached === null) return;
    setInput('');
    setImage(null);
    await generate(text, attached);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };

  const showProgress = generating && askingChatId === activeChatId;

  return (
    <div
      ref={rootRef}
      className="h-full flex flex-col"
      {...dropHandlers}
      data-testid="chat-page"
    >
      <header className="px-6 py-4 border-b border-border">
        <h1 className="text-lg font-semibold">{activeChat?.title ?? t.newModel}</h1>
        <p className="text-xs text-muted">{t.subtitle}</p>
      </header>

      <div className="flex-1 overflow-y-auto px-6 py-4 space-y-3" data-testid="messages">
        {messages.map((m, i) => {
          const key = `${activeChatId}:${i}`;
          return (
            <MessageBlock
              key={key}
              message={m}
              copied={copiedKey === key}
              note={downloads[key]}
              onDownload={() => download(m, key)}
              onCopy={() => copy(m, key)}
              transfer={
                modelOf(m) && scriptOf(m) !== null
                  ? {
                      estimateId: estimates[transferModelId(m)],
                      busy: transferMarker === transferModelId(m),
                      onTransfer: () => void transferToEstimate(m),
                      onOpen: () => navigate('/boq'),
                    }
                  : null
              }
            />
          );
        })}
        {showProgress && (
          <div className="max-w-md rounded-lg bg-panel border border-border p-3 text-muted" data-testid="progress">
            <div className="flex items-center justify-between text-sm">
              <span className="flex items-center gap-2">
                <LoaderCircle size={14} className="animate-spin" />
                {GENERATION_STAGES[stage]}
              </span>
              <span className="font-mono text-xs">{Math.round(progress)}%</span>
            </div>
            <div className="mt-2 h-1 rounded bg-border/50 overflow-hidden">
              <div
                className="h-full bg-accent transition-all duration-300 ease-out"
                style={{ width: `${progress}%` }}
              />
            </div>
          </div>
        )}
        <div ref={endRef} />
      </div>

      <div className="border-t border-border px-6 py-3 space-y-2">
        {brief && (
          <BriefCard
            brief={brief.brief}
            sourceName={brief.sourceName}
            onUse={takeBrief}
            onDismiss={dismissBrief}
          />
        )}
        <div className="flex flex-wrap gap-2">
          {PROMPT_EXAMPLES.map((example) => (
            <button
              key={example}
              type="button"
              className="btn px-2 py-1 text-xs"
              disabled={generating}
              onClick={() => setInput(example)}
            >
              {example}
            </button>
          ))}
        </div>
        {image !== null && (
          <div className="flex items-center gap-3 text-xs text-muted" data-testid="attached-image">
            <img src={`data:image/png;base64,${image}`} alt="" className="w-10 h-10 rounded object-cover" />
            <span>{t.imageAttached}</span>
            <button type="button" className="ml-auto text-red-400 hover:underline" onClick={() => setImage(null)}>
              {t.removeImage}
            </button>
          </div>
        )}
        <div className="flex items-center gap-2">
          <input
            ref={fileInput}
            type="file"
            accept="image/*,.pdf,.dxf,.json"
            className="hidden"
            onChange={onFileChosen}
            data-testid="file-input"
          />
          <button
            type="button"
            className="btn"
            title={t.fileButton}
            disabled={generating || analysing}
            onClick={() => fileInput.current?.click()}
          >
            {analysing ? <LoaderCircle size={16} className="animate-spin" /> : <ImageIcon size={16} />}
          </button>
          <VoiceRecorder
            compact
            disabled={generating}
            transcribe={(recording) => serviceApi.transcribeAudio(recording)}
            onTranscript={(text) => setInput((current) => appendTranscript(current, text))}
          />
          <input
            type="text"
            className="input flex-1"
            placeholder={t.placeholder}
            value={input}
            disabled={generating}
            onChange={(e) => setInput(e.target.value)}
            onKeyDown={onKeyDown}
            data-testid="chat-input"
          />
          <button
            type="button"
            className="btn btn-primary"
            disabled={!canSend}
            onClick={() => void send()}
            data-testid="send"
          >
            {generating ? <LoaderCircle size={16} className="animate-spin" /> : <Send size={16} />}
          </button>
        </div>
      </div>

      {dragging && (
        <div className="fixed inset-0 z-50 pointer-events-none bg-accent/20 border-4 border-dashed border-accent flex flex-col items-center justify-center">
          <div className="text-3xl font-bold text-accent">{t.dropTitle}</div>
          <div className="text-sm font-normal opacity-80">{t.dropKinds}</div>
        </div>
      )}
      {reference && (
        <ReferenceModelDialog
          model={reference.model}
          onCommit={(_path, category) => void referenceModel.commit(category)}
          onCancel={referenceModel.dismiss}
        />
      )}
    </div>
  );
}

interface TransferState {
  estimateId: number | undefined;
  busy: boolean;
  onTransfer: () => void;
  onOpen: () => void;
}

function MessageBlock({
  message,
  copied,
  note,
  onDownload,
  onCopy,
  transfer,
}: {
  message: ChatMessage;
  copied: boolean;
  note: DownloadNote | undefined;
  onDownload: () => void;
  onCopy: () => void;
  transfer: TransferState | null;
}) {
  const text = <div className="whitespace-pre-wrap break-words">{message.text}</div>;
  if (message.role === 'user') {
    return (
      <div className="flex justify-end" data-role="user">
        <div className="max-w-md rounded-lg bg-accent/15 border border-accent/30 p-3 text-sm space-y-2">
          {message.imageBase64 && (
            <img
              src={`data:image/png;base64,${message.imageBase64}`}
              alt=""
              className="max-w-full max-h-48 rounded"
            />
          )}
          {!message.imageBase64 && message.dropped?.includes('imageBase64') && (
            <div className="text-xs text-muted italic" data-testid="image-not-kept">
              {t.imageNotKept}
            </div>
          )}
          {text}
        </div>
      </div>
    );
  }
  if (message.role === 'error') {
    return (
      <div className="max-w-md rounded-lg bg-red-500/10 border border-red-500/30 text-red-300 p-3 text-sm" data-role="error">
        {text}
      </div>
    );
  }
  const script = scriptOf(message);
  return (
    <div className="max-w-2xl rounded-lg bg-panel border border-border p-3 text-sm space-y-3" data-role="ai">
      {text}
      {script !== null && (
        <div className="flex flex-wrap gap-2">
          <button type="button" className="btn btn-primary text-xs" onClick={onDownload}>
            <Download size={14} /> {t.download}
          </button>
          <button type="button" className="btn text-xs" onClick={onCopy}>
            {copied ? <Check size={14} /> : <Copy size={14} />} {copied ? t.copied : t.copy}
          </button>
          {transfer && <TransferButton {...transfer} />}
        </div>
      )}
      {note && (
        <div className="text-xs text-muted break-all" data-testid="download-note">
          {note.path ? t.downloadedTo + note.path : t.downloadFailed + (note.error ?? '')}
        </div>
      )}
    </div>
  );
}

function TransferButton({ estimateId, busy, onTransfer, onOpen }: TransferState) {
  if (estimateId !== undefined) {
    return (
      <button type="button" className="btn text-xs text-green-300 border-green-500/30" onClick={onOpen}>
        <Check size={14} /> {t.estimateDone(estimateId)}
      </button>
    );
  }
  if (busy) {
    return (
      <button type="button" className="btn text-xs" disabled>
        <LoaderCircle size={14} className="animate-spin" /> {t.transferring}
      </button>
    );
  }
  return (
    <button type="button" className="btn text-xs" onClick={onTransfer}>
      <Calculator size={14} /> {t.toEstimate}
    </button>
  );
}
