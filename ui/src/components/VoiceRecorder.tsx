import { useEffect, useRef, useState } from 'react';
import { LoaderCircle, Mic, Square } from 'lucide-react';
import { cn } from '../cn';
import { nonEmptyMessageOr } from '../messages';
import { voiceTexts as t } from './texts';

export type VoiceStatus = 'idle' | 'recording' | 'transcribing' | 'error';

export interface VoiceRecorderProps {
  onTranscript: (text: string) => void;
  transcribe: (recording: Blob) => Promise<{ text: string }>;
  maxSeconds?: number;
  compact?: boolean;
  disabled?: boolean;
  className?: string;
}

export const DEFAULT_MAX_SECONDS = 90;
export const MIN_RECORDING_BYTES = 1000;
export const ERROR_RESET_MS = 3000;
export const NOTE_MS = 6000;
const NOTE_WIDTH_PX = 256;
const METER_BARS = 20;
const FFT_SIZE = 256;
const BITS_PER_SECOND = 32_000;

/** Minutes without leading zeros, a colon, seconds with two digits: 75 → "1:15". */
export function formatSeconds(total: number): string {
  const s = Math.max(0, Math.floor(total));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** A transcript goes into an empty field alone, else after the field's text and one blank. */
export function appendTranscript(field: string, heard: string): string {
  return field === '' ? heard : `${field} ${heard}`;
}

/** Height of meter bar i as a fraction of the meter: a fixed sine profile scaled by the level. */
export function barHeight(level: number, i: number): number {
  return Math.max(0.15, Math.min(1, level * (1 + Math.sin(0.7 * i))));
}

function chooseMimeType(): string | undefined {
  const supported = (type: string) => {
    try {
      return typeof MediaRecorder.isTypeSupported === 'function' && MediaRecorder.isTypeSupported(type);
    } catch {
      return false;
    }
  };
  if (supported('audio/webm;codecs=opus')) return 'audio/webm;codecs=opus';
  if (supported('audio/webm')) return 'audio/webm';
  return undefined;
}

// What a failed start tells the user. The platform's own messages are technical English
// ("Invalid constraint", "The MediaRecorder is unsupported on this platform"), so none is shown.
// Asking for any microphone at all is overconstrained only when there is none.
export function startFailureText(err: unknown): string {
  const name = err && typeof err === 'object' ? (err as { name?: unknown }).name : undefined;
  if (name === 'NotAllowedError') return t.micDenied;
  if (name === 'NotFoundError' || name === 'OverconstrainedError') return t.noMicrophone;
  return t.startFailed;
}

export function VoiceRecorder({
  onTranscript,
  transcribe,
  maxSeconds = DEFAULT_MAX_SECONDS,
  compact = false,
  disabled = false,
  className = '',
}: VoiceRecorderProps) {
  const [status, setStatusState] = useState<VoiceStatus>('idle');
  const [elapsed, setElapsed] = useState(0);
  const [level, setLevel] = useState(0);
  const [errorText, setErrorText] = useState('');
  // The compact button's one message: that there is no microphone to record from.
  const [note, setNote] = useState('');
  const [noteToLeft, setNoteToLeft] = useState(false);
  const compactRef = useRef<HTMLSpanElement | null>(null);

  const statusRef = useRef<VoiceStatus>('idle');
  const elapsedRef = useRef(0);
  const startingRef = useRef(false);
  const mountedRef = useRef(true);
  const streamRef = useRef<MediaStream | null>(null);
  const audioCtxRef = useRef<AudioContext | null>(null);
  const analyserRef = useRef<AnalyserNode | null>(null);
  const recorderRef = useRef<MediaRecorder | null>(null);
  const chunksRef = useRef<Blob[]>([]);
  const frameRef = useRef<number | null>(null);
  const intervalRef = useRef<number | null>(null);
  const errorTimerRef = useRef<number | null>(null);
  const noteTimerRef = useRef<number | null>(null);
  // The latest properties, read by handlers that outlive a render.
  const props = useRef({ onTranscript, transcribe, maxSeconds });
  props.current = { onTranscript, transcribe, maxSeconds };

  const setStatus = (next: VoiceStatus) => {
    statusRef.current = next;
    if (mountedRef.current) setStatusState(next);
  };
  const showError = (text: string) => {
    if (mountedRef.current) setErrorText(text);
  };

  /** Shows the compact button's note for a while; an empty text takes it away. */
  const showNote = (text: string) => {
    if (noteTimerRef.current !== null) window.clearTimeout(noteTimerRef.current);
    noteTimerRef.current = null;
    if (!mountedRef.current) return;
    // Opens to the right of the button unless that would leave the window (a button near its edge).
    const box = compactRef.current?.getBoundingClientRect();
    setNoteToLeft(!!box && box.left + NOTE_WIDTH_PX > window.innerWidth);
    setNote(text);
    if (text !== '')
      noteTimerRef.current = window.setTimeout(() => {
        noteTimerRef.current = null;
        if (mountedRef.current) setNote('');
      }, NOTE_MS);
  };

  /** Releases the microphone, the level loop, the counter and the audio context. */
  const release = () => {
    if (frameRef.current !== null) cancelAnimationFrame(frameRef.current);
    frameRef.current = null;
    if (intervalRef.current !== null) window.clearInterval(intervalRef.current);
    intervalRef.current = null;
    streamRef.current?.getTracks().forEach((track) => track.stop());
    streamRef.current = null;
    const ctx = audioCtxRef.current;
    audioCtxRef.current = null;
    analyserRef.current = null;
    if (ctx) {
      try {
        void Promise.resolve(ctx.close()).catch(() => undefined);
      } catch {
        // a context that cannot close is dropped all the same
      }
    }
  };

  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
      if (errorTimerRef.current !== null) window.clearTimeout(errorTimerRef.current);
      if (noteTimerRef.current !== null) window.clearTimeout(noteTimerRef.current);
      release();
    };
     
  }, []);

  const requestStop = () => {
    const recorder = recorderRef.current;
    if (recorder && recorder.state !== 'inactive') recorder.stop();
  };

  const handleStop = async (recorder: MediaRecorder) => {
    release();
    const recording = new Blob(chunksRef.current, { type: recorder.mimeType || 'audio/webm' });
    chunksRef.current = [];
    if (recorderRef.current === recorder) recorderRef.current = null;
    if (mountedRef.current) setLevel(0);
    if (recording.size < MIN_RECORDING_BYTES) {
      setStatus('idle');
      showError(t.tooShort);
      return;
    }
    setStatus('transcribing');
    try {
      const answer = await props.current.transcribe(recording);
      props.current.onTranscript(answer.text);
      setStatus('idle');
    } catch (err) {
      setStatus('error');
      showError(nonEmptyMessageOr(err, t.transcribeFailed));
      if (errorTimerRef.current !== null) window.clearTimeout(errorTimerRef.current);
      errorTimerRef.current = window.setTimeout(() => {
        errorTimerRef.current = null;
        if (statusRef.current === 'error') setStatus('idle');
      }, ERROR_RESET_MS);
    }
  };

  const start = async () => {
    // One capture at a time: a click while the microphone request is unanswered does nothing.
    if (startingRef.current) return;
    startingRef.current = true;
    setErrorText('');
    showNote('');
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      streamRef.current = stream;
      if (!mountedRef.current) {
        release();
        return;
      }
      const ctx = new AudioContext();
      audioCtxRef.current = ctx;
      const source = ctx.createMediaStreamSource(stream);
      const analyser = ctx.createAnalyser();
      analyser.fftSize = FFT_SIZE;
      source.connect(analyser);
      analyserRef.current = analyser;

      const data = new Uint8Array(analyser.frequencyBinCount);
      const loop = () => {
        const current = analyserRef.current;
        if (!current) return;
        current.getByteFrequencyData(data);
        let sum = 0;
        for (const v of data) sum += v;
        setLevel(sum / data.length / 255);
        frameRef.current = requestAnimationFrame(loop);
      };
      loop();

      const mimeType = chooseMimeType();
      const recorder = mimeType
        ? new MediaRecorder(stream, { mimeType, audioBitsPerSecond: BITS_PER_SECOND })
        : new MediaRecorder(stream);
      recorderRef.current = recorder;
      chunksRef.current = [];
      recorder.ondataavailable = (e: BlobEvent) => {
        if (e.data && e.data.size > 0) chunksRef.current.push(e.data);
      };
      recorder.onstop = () => void handleStop(recorder);
      recorder.start();

      elapsedRef.current = 0;
      setElapsed(0);
      setStatus('recording');
      intervalRef.current = window.setInterval(() => {
        const max = props.current.maxSeconds;
        if (elapsedRef.current + 1 >= max) {
          elapsedRef.current = max;
          setElapsed(max);
          requestStop();
        } else {
          elapsedRef.current += 1;
          setElapsed(elapsedRef.current);
        }
      }, 1000);
    } catch (err) {
      setStatus('error');
      const text = startFailureText(err);
      showError(text);
      if (text === t.noMicrophone) showNote(text);
      release();
    } finally {
      startingRef.current = false;
    }
  };

  const onClick = () => {
    if (statusRef.current === 'recording') requestStop();
    else void start();
  };

  const recording = status === 'recording';
  const buttonDisabled = disabled || status === 'transcribing';

  if (compact) {
    // Without an error line a missing microphone would leave the click unanswered: it alone is
    // said, in a note above the button for a few seconds.
    return (
      <span className="relative inline-flex shrink-0" ref={compactRef}>
        <button
          type="button"
          className={cn('btn', recording && 'btn-primary', className)}
          title={recording ? t.stopTooltip : t.record}
          disabled={buttonDisabled}
          onClick={onClick}
          data-voice-status={status}
        >
          {status === 'transcribing' ? (
            <LoaderCircle size={16} className="animate-spin" />
          ) : recording ? (
            <Square size={16} />
          ) : (
            <Mic size={16} />
          )}
        </button>
        {note !== '' && (
          <div
            role="alert"
            className={cn(
              'absolute bottom-full z-10 mb-2 w-64 rounded-lg border border-border bg-panel px-3 py-2 text-xs text-red-400 shadow-lg',
              noteToLeft ? 'right-0' : 'left-0',
            )}
          >
            {note}
          </div>
        )}
      </span>
    );
  }

  return (
    <div className={cn('space-y-2', className)} data-voice-status={status}>
      <div className="flex items-center gap-3">
        <button
          type="button"
          className={cn('btn', recording && 'btn-primary')}
          disabled={buttonDisabled}
          onClick={onClick}
        >
          {recording ? (
            <>
              <Square size={14} /> {t.stop}
              {formatSeconds(elapsed)} / {formatSeconds(maxSeconds)})
            </>
          ) : status === 'transcribing' ? (
            <>
              <LoaderCircle size={14} className="animate-spin" /> {t.transcribing}
            </>
          ) : (
            <>
              <Mic size={14} /> {t.record}
            </>
          )}
        </button>
        {recording && (
          <div className="h-6 flex items-center gap-0.5" data-testid="voice-meter">
            {Array.from({ length: METER_BARS }, (_, i) => (
              <div
                key={i}
                className="w-1 bg-accent rounded-sm transition-all duration-100"
                style={{ height: `${barHeight(level, i) * 100}%` }}
              />
            ))}
          </div>
        )}
      </div>
      {errorText !== '' && <div className="text-xs text-red-400">{errorText}</div>}
    </div>
  );
}
