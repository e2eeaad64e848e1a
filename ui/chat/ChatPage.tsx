import { useEffect, useRef, useState, type ChangeEvent, type DragEvent, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { Calculator, Check, Copy, Download, Image as ImageIcon, LoaderCircle, Send } from 'lucide-react';
import { useAppStore, IMAGE_ONLY_TEXT } from '../src/store/appStore';
import { serviceApi } from '../src/api/service';
import { fileCommands } from '../src/api/native';
import { dialog, invoke, isInsideApp } from '../src/bridge';
import type { ChatMessage, TzBrief } from '../src/types';
import { boqCommands } from '../estimates/boqCommands';
import { estimateFromModel, estimateName } from '../estimates/rules';
import { VoiceRecorder } from '../src/components/VoiceRecorder';
import { BriefCard } from './BriefCard';
import { ReferenceModelDialog } from './ReferenceModelDialog';
import { routeIntakeFile, type PendingReference } from './intake';
import { chatTexts as t, referenceTexts } from './chatTexts';
import {
  COPY_NOTICE_MS,
  errorText,
  estimateDescription,
  GENERATION_STAGES,
  generationIdOf,
  modelOf,
  MOVE_TO_BOQ_MS,
  nextProgress,
  PROGRESS_TICK_MS,
  PROMPT_EXAMPLES,
  RESULT_HOLD_MS,
  resultText,
  scriptFileName,
  scriptOf,
  scriptPath,
  stageFor,
  transferModelId,
  tzTextFor,
} from './chatRules';

/** The blocking message box; resolves when it has been closed. */
async function box(text: string): Promise<void> {
  if (isInsideApp()) {
    await dialog.message(text).catch(() => undefined);
  } else {
    window.alert(text);
  }
}

/** The file name a message's script downloads under; the current time for a message without an id. */
function downloadName(message: ChatMessage): string {
  return scriptFileName(generationIdOf(message));
}

/** What the program reported of one download (see the native download handling). */
interface DownloadNote {
  path: string | null;
  error: string | null;
}

function appendText(current: string, text: string): string {
  return current === '' ? text : `${current} ${text}`;
}

export function ChatPage() {
  const chats = useAppStore((s) => s.chats);
  const activeChatId = useAppStore((s) => s.activeChatId);
  const navigate = useNavigate();

  const activeChat = chats.find((c) => c.id === activeChatId) ?? null;
  const messages = activeChat?.messages ?? [];

  const [input, setInput] = useState('');
  const [image, setImage] = useState<string | null>(null);
  const [generating, setGenerating] = useState(false);
  const [askingChatId, setAskingChatId] = useState<string | null>(null);
  const [progress, setProgress] = useState(0);
  const [stage, setStage] = useState(0);
  const [copiedKey, setCopiedKey] = useState<string | null>(null);
  const [downloads, setDownloads] = useState<Record<string, DownloadNote>>({});

  const [brief, setBrief] = useState<{ brief: TzBrief; sourceName: string } | null>(null);
  const [analysing, setAnalysing] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [reference, setReference] = useState<PendingReference | null>(null);

  const [transferMarker, setTransferMarker] = useState<number | null>(null);
  const [estimates, setEstimates] = useState<Record<number, number>>({});

  const mounted = useRef(true);
  const resultArrived = useRef(false);
  const endRef = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const checkedActive = useRef(false);
  // Download file name -> the message key it belongs to.
  const downloadOwners = useRef(new Map<string, string>());

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Once per showing: make sure a chat is active.
  useEffect(() => {
    if (checkedActive.current) return;
    checkedActive.current = true;
    const { chats: all, activeChatId: id, createChat } = useAppStore.getState();
    if (!id || !all.some((c) => c.id === id)) createChat();
  }, []);

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ behavior: 'smooth' });
  }, [messages.length, activeChatId]);

  // The simulated progress, from the moment the generating flag is set.
  useEffect(() => {
    if (!generating) return;
    resultArrived.current = false;
    let current = 0;
    setProgress(0);
    setStage(0);
    const timer = window.setInterval(() => {
      if (resultArrived.current) return;
      current = nextProgress(current, Math.random());
      setProgress(current);
      setStage(stageFor(current));
    }, PROGRESS_TICK_MS);
    return () => window.clearInterval(timer);
  }, [generating]);

  // Where the program put a download; matched to its message by the file name.
  useEffect(() => {
    const onDownload = (e: Event) => {
      const detail = (e as CustomEvent<{ name?: string; path?: string | null; error?: string | null }>).detail;
      const key = detail?.name ? downloadOwners.current.get(detail.name) : undefined;
      if (!key) return;
      setDownloads((d) => ({ ...d, [key]: { path: detail.path ?? null, error: detail.error ?? null } }));
    };
    window.addEventListener('morvex-download', onDownload);
    return () => window.removeEventListener('morvex-download', onDownload);
  }, []);

  const canSend = !generating && (input.trim() !== '' || image !== null);

  const send = async () => {
    if (generating) return;
    const text = input.trim();
    const attached = image;
    if (text === '' && attached === null) return;

    // The answer belongs to the chat that asked, whichever is active when it arrives.
    const { activeChatId: chatId, bazisExchangeDir: exchangeDir, updateChat } = useAppStore.getState();
    const addTo = (change: Parameters<typeof updateChat>[1]) => {
      if (chatId) updateChat(chatId, change);
    };
    const userMessage: ChatMessage = { role: 'user', text: text === '' ? IMAGE_ONLY_TEXT : text };
    if (attached !== null) userMessage.imageBase64 = attached;
    addTo({ messages: (m) => [...m, userMessage] });

    setInput('');
    setImage(null);
    setGenerating(true);
    setAskingChatId(chatId);

    try {
      const answer = await serviceApi.generate({ text, imageBase64: attached ?? undefined });
      const model = modelOf(answer);
      const script = scriptOf(answer);
      const id = generationIdOf(answer);

      let savedPath: string | null = null;
      if (script !== null && exchangeDir) {
        const path = scriptPath(exchangeDir, id);
        try {
          await fileCommands.write(path, script);
          savedPath = path;
        } catch (err) {
          console.error('Auto-save to exchange dir failed', err);
        }
      }

      const aiMessage: ChatMessage = { role: 'ai', text: resultText(model, script, id, savedPath), generationId: id };
      if (model) aiMessage.dsl = model;
      if (script !== null) aiMessage.js = script;
      if (answer.provider !== undefined) aiMessage.provider = answer.provider;
      if (savedPath !== null) aiMessage.savedPath = savedPath;
      addTo({ messages: (m) => [...m, aiMessage], ...(model ? { currentDsl: model } : {}) });

      resultArrived.current = true;
      setProgress(100);
      setStage(GENERATION_STAGES.length - 1);
      window.setTimeout(() => {
        if (mounted.current) setGenerating(false);
      }, RESULT_HOLD_MS);
    } catch (err) {
      addTo({ messages: (m) => [...m, { role: 'error', text: errorText(err) }] });
      setGenerating(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };

  const download = (message: ChatMessage, key: string) => {
    const name = downloadName(message);
    downloadOwners.current.set(name, key);
    const url = URL.createObjectURL(new Blob([message.js ?? ''], { type: 'text/javascript' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    URL.revokeObjectURL(url);
  };

  const copy = (message: ChatMessage, key: string) => {
    navigator.clipboard.writeText(message.js ?? '').then(
      () => {
        if (!mounted.current) return;
        setCopiedKey(key);
        window.setTimeout(() => {
          if (mounted.current) setCopiedKey((c) => (c === key ? null : c));
        }, COPY_NOTICE_MS);
      },
      (err) => console.error('Copy failed', err),
    );
  };

  // ---- the intake ----

  const intake = (file: File) =>
    routeIntakeFile(file, {
      analyze: (request) => serviceApi.analyzeTz(request),
      setAnalysing: (on) => {
        if (mounted.current) setAnalysing(on);
      },
      setBrief: (b, sourceName) => {
        if (mounted.current) setBrief({ brief: b, sourceName });
      },
      setImage: (base64) => {
        if (mounted.current) setImage(base64);
      },
      setReference: (r) => {
        if (mounted.current) setReference(r);
      },
      box,
    });

  const onFileChosen = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    if (file) void intake(file);
    e.target.value = '';
  };

  const stop = (e: DragEvent) => {
    e.preventDefault();
    e.stopPropagation();
  };
  const onDragEnter = (e: DragEvent) => {
    stop(e);
    setDragging(true);
  };
  const onDragLeave = (e: DragEvent) => {
    stop(e);
    if (e.target === rootRef.current) setDragging(false);
  };
  const onDrop = async (e: DragEvent) => {
    stop(e);
    setDragging(false);
    const file = e.dataTransfer?.files?.[0];
    if (file) await intake(file);
  };

  const useBrief = () => {
    if (!brief) return;
    setInput(typeof brief.brief.prompt_for_generator === 'string' ? brief.brief.prompt_for_generator : '');
    setBrief(null);
  };

  // ---- the reference model ----

  const commitReferenceModel = async (_path: string, category: string) => {
    if (!reference) return;
    // The command reads the model's JSON text and the category; the file's own text is what it gets.
    try {
      const answer = await invoke<string>('commit_reference_model', { modelJson: reference.text, category });
      await box(`✅ ${String(answer)}`);
      if (mounted.current) setReference(null);
    } catch (err) {
      console.error('Commit failed:', err);
      await box(referenceTexts.failed + String(err));
    }
  };

  // ---- the transfer to an estimate ----

  const transferToEstimate = async (message: ChatMessage) => {
    const user = useAppStore.getState().user;
    const model = modelOf(message);
    if (!user || !model) {
      await box(t.noModel);
      return;
    }
    const modelId = transferModelId(message);
    setTransferMarker(modelId);
    const tzText = tzTextFor(messages, message);
    try {
      const draft = estimateFromModel(model);
      if (draft.panels.length === 0) {
        setTransferMarker(null);
        await box(t.noPanels);
        return;
      }
      const name = estimateName(model, tzText ?? undefined);
      const description = estimateDescription(modelId, tzText, draft.metadata.objectCount);
      const projectId = await boqCommands.createProject({
        userId: String(user.id),
        name,
        description,
        panels: draft.panels,
        hardware: draft.hardware,
        laborPercent: 25,
      });
      await boqCommands.linkToModel(projectId, modelId, JSON.stringify(model));
      if (mounted.current) {
        setEstimates((m) => ({ ...m, [modelId]: projectId }));
        setTransferMarker(null);
      }
      window.setTimeout(() => navigate('/boq'), MOVE_TO_BOQ_MS);
    } catch (err) {
      console.error('BOQ transfer failed:', err);
      if (mounted.current) setTransferMarker(null);
      await box(t.transferFailed + String(err));
    }
  };

  const showProgress = generating && askingChatId === activeChatId;

  return (
    <div
      ref={rootRef}
      className="h-full flex flex-col"
      onDragEnter={onDragEnter}
      onDragOver={stop}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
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
            onUse={useBrief}
            onDismiss={() => setBrief(null)}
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
            onTranscript={(text) => setInput((current) => appendText(current, text))}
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
          onCommit={(path, category) => void commitReferenceModel(path, category)}
          onCancel={() => setReference(null)}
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
