import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { ArrowLeft, Check, LoaderCircle, RefreshCw, Save, Shield } from 'lucide-react';
import { serviceApi, type TextSource } from '../src/api/service';
import { messageOr } from '../src/messages';
import type { Standards } from '../src/types';
import { appendTranscript, VoiceRecorder } from '../src/components/VoiceRecorder';
import { StandardsSummary } from './StandardsSummary';
import { standardsPageTexts as t } from './texts';
import { canSave } from './standardsRules';

const SAVED_NOTICE_MS = 2000;

export function StandardsPage() {
  const navigate = useNavigate();
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [edited, setEdited] = useState(false);
  const [text, setText] = useState('');
  const [source, setSource] = useState<TextSource | null>(null);
  const [standards, setStandards] = useState<Standards | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [saved, setSaved] = useState(false);
  const alive = useRef(true);
  const savedTimer = useRef<number | null>(null);

  useEffect(() => {
    alive.current = true;
    serviceApi
      .getStandards()
      .then((status) => {
        if (!alive.current) return;
        setText(typeof status?.raw_text === 'string' ? status.raw_text : '');
        setStandards(status?.standards ?? null);
        setSource(status?.source === 'text' || status?.source === 'voice' ? status.source : null);
        setLoaded(true);
      })
      .catch((err: unknown) => {
        if (alive.current) setError(t.loadFailed(messageOr(err, '')));
      })
      .finally(() => {
        if (alive.current) setLoading(false);
      });
    return () => {
      alive.current = false;
      if (savedTimer.current !== null) window.clearTimeout(savedTimer.current);
    };
  }, []);

  const send = async (reread: boolean) => {
    setSaving(true);
    if (!reread) setError('');
    try {
      const answer = await serviceApi.updateStandards(text.trim(), source ?? 'text');
      if (!alive.current) return;
      if (answer?.standards) setStandards(answer.standards);
      setLoaded(true);
      if (!reread) {
        setSaved(true);
        if (savedTimer.current !== null) window.clearTimeout(savedTimer.current);
        savedTimer.current = window.setTimeout(() => {
          savedTimer.current = null;
          if (alive.current) setSaved(false);
        }, SAVED_NOTICE_MS);
      }
    } catch (err) {
      if (alive.current) setError(messageOr(err, reread ? '' : t.saveFailed));
    } finally {
      if (alive.current) setSaving(false);
    }
  };

  if (loading) {
    return (
      <div className="h-full flex items-center justify-center text-muted">
        <LoaderCircle size={28} className="animate-spin" data-testid="standards-loading" />
      </div>
    );
  }

  const enabled = canSave({ text, saving, loaded, edited });

  return (
    <div className="h-full flex flex-col">
      <header className="shrink-0 border-b border-border px-6 py-4">
        <div className="max-w-3xl mx-auto flex items-center gap-4">
          <button type="button" className="btn" onClick={() => navigate('/chat')}>
            <ArrowLeft size={16} /> {t.back}
          </button>
          <div>
            <h1 className="text-lg font-semibold flex items-center gap-2">
              <Shield size={18} className="text-accent" /> {t.title}
            </h1>
            <p className="text-xs text-muted">{t.subtitle}</p>
          </div>
        </div>
      </header>

      <div className="flex-1 overflow-y-auto px-6 py-6">
        <div className="max-w-3xl mx-auto space-y-6">
          <section className="card space-y-3">
            <div className="flex items-start justify-between gap-4">
              <div>
                <h2 className="font-semibold">{t.storyTitle}</h2>
                <p className="text-xs text-muted">{t.storyLine}</p>
              </div>
              <VoiceRecorder
                transcribe={serviceApi.transcribeAudio}
                onTranscript={(heard) => {
                  setText((field) => appendTranscript(field, heard));
                  setSource('voice');
                  setEdited(true);
                }}
              />
            </div>
            <textarea
              className="input min-h-[12rem] resize-y"
              placeholder={t.placeholder}
              value={text}
              onChange={(e) => {
                setText(e.target.value);
                setSource('text');
                setEdited(true);
              }}
            />
            {error !== '' && <div className="text-xs text-red-400">{error}</div>}
            <div className="flex gap-3">
              <button type="button" className="btn" disabled={!enabled} onClick={() => void send(true)}>
                <RefreshCw size={16} /> {t.reread}
              </button>
              <button
                type="button"
                className="btn btn-primary flex-1"
                disabled={!enabled}
                onClick={() => void send(false)}
              >
                {saving ? (
                  <>
                    <LoaderCircle size={16} className="animate-spin" /> {t.saving}
                  </>
                ) : saved ? (
                  <>
                    <Check size={16} /> {t.saved}
                  </>
                ) : (
                  <>
                    <Save size={16} /> {t.save}
                  </>
                )}
              </button>
            </div>
          </section>

          {standards && <StandardsSummary standards={standards} />}
        </div>
      </div>
    </div>
  );
}
