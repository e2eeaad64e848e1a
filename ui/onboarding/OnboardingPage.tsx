import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { Check, ListChecks, LoaderCircle, SkipForward, Sparkles } from 'lucide-react';
import { serviceApi, type TextSource } from '../src/api/service';
import { messageOr } from '../src/messages';
import type { Standards } from '../src/types';
import { PageIntro } from '../src/components/PageIntro';
import { appendTranscript, VoiceRecorder } from '../src/components/VoiceRecorder';
import { Questionnaire } from './Questionnaire';
import { StandardsReview } from './StandardsReview';
import { onboardingTexts as t, STANDARDS_EXAMPLE } from './texts';

export const FORCE_ONBOARDING_KEY = 'force_onboarding';

type Decision = 'open' | 'leave' | 'show';
type Mode = 'choice' | 'questionnaire' | 'freetext';
type Step = 'intro' | 'editing' | 'submitting' | 'review';

/** Reads and removes the settings screen's request to show the choice without asking the service. */
function takeForcedOnboarding(): boolean {
  try {
    if (localStorage.getItem(FORCE_ONBOARDING_KEY) !== '1') return false;
    localStorage.removeItem(FORCE_ONBOARDING_KEY);
    return true;
  } catch {
    return false;
  }
}

/** The page's column with its badge, heading and one line under it. */
function PageFrame({ line, children }: { line: string; children: ReactNode }) {
  return (
    <div className="h-full overflow-y-auto">
      <div className="max-w-2xl mx-auto px-6 py-12 flex flex-col gap-6">
        <PageIntro icon={Sparkles} badge={t.badge} title={t.heading} line={line} centered />
        {children}
      </div>
    </div>
  );
}

interface ChoiceCardProps {
  emoji: string;
  title: ReactNode;
  line: string;
  icon: ReactNode;
  onClick: () => void;
}

/** One way to set the standards up, as a large button. */
function ChoiceCard({ emoji, title, line, icon, onClick }: ChoiceCardProps) {
  return (
    <button
      type="button"
      className="card text-left flex items-start gap-4 border border-border hover:border-accent transition-colors"
      onClick={onClick}
    >
      <span className="text-3xl">{emoji}</span>
      <span className="flex-1">
        {title}
        <span className="block text-sm text-muted mt-1">{line}</span>
      </span>
      {icon}
    </button>
  );
}

function SkipButton({ onSkip }: { onSkip: () => void }) {
  return (
    <button
      type="button"
      className="inline-flex items-center gap-1 text-xs text-muted hover:text-fg mx-auto"
      onClick={onSkip}
    >
      <SkipForward size={14} /> {t.skip}
    </button>
  );
}

export function OnboardingPage() {
  const navigate = useNavigate();
  const [decision, setDecision] = useState<Decision>('open');
  const [mode, setMode] = useState<Mode>('choice');
  const [step, setStep] = useState<Step>('intro');
  const [text, setText] = useState('');
  const [source, setSource] = useState<TextSource>('text');
  const [standards, setStandards] = useState<Standards | null>(null);
  const [error, setError] = useState('');
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    if (takeForcedOnboarding()) {
      setDecision('show');
    } else {
      serviceApi
        .getStandards()
        .then((status) => {
          if (alive.current) setDecision(status?.onboarded === true || status?.skipped === true ? 'leave' : 'show');
        })
        .catch(() => {
          if (alive.current) setDecision('show');
        });
    }
    return () => {
      alive.current = false;
    };
  }, []);

  // Leaving waits until the empty screen is on the page.
  useEffect(() => {
    if (decision !== 'leave') return;
    const timer = window.setTimeout(() => navigate('/chat'), 0);
    return () => window.clearTimeout(timer);
  }, [decision, navigate]);

  const skip = () => {
    serviceApi
      .skipOnboarding()
      .catch(() => undefined)
      .then(() => {
        if (alive.current) navigate('/chat');
      });
  };

  const startEditing = (from: TextSource) => {
    setSource(from);
    setStep('editing');
  };

  const submit = async () => {
    if (text.trim() === '') return;
    setStep('submitting');
    setError('');
    try {
      const answer = await serviceApi.onboardStandards(text.trim(), source);
      if (!alive.current) return;
      setStandards(answer?.standards ?? null);
      setStep('review');
    } catch (err) {
      if (!alive.current) return;
      setError(messageOr(err, t.submitFailed));
      setStep('editing');
    }
  };

  if (decision === 'open') {
    return (
      <div className="h-full flex items-center justify-center text-muted">
        <LoaderCircle size={28} className="animate-spin" />
      </div>
    );
  }
  if (decision === 'leave') return null;

  if (mode === 'questionnaire') {
    return <Questionnaire onComplete={() => navigate('/chat')} onBack={() => setMode('choice')} />;
  }
  if (step === 'review' && standards) {
    return <StandardsReview standards={standards} rawText={text} onDone={() => navigate('/chat')} />;
  }

  if (mode === 'choice') {
    return (
      <PageFrame line={t.choiceLine}>
        <ChoiceCard
          emoji={t.questionsEmoji}
          title={
            <span className="flex items-center gap-2 font-semibold">
              {t.questionsTitle}
              <span className="text-xs font-medium px-2 py-0.5 rounded-full bg-accent/15 text-accent">
                {t.questionsTag}
              </span>
            </span>
          }
          line={t.questionsLine}
          icon={<ListChecks size={20} className="text-accent shrink-0" />}
          onClick={() => setMode('questionnaire')}
        />
        <ChoiceCard
          emoji={t.freeEmoji}
          title={<span className="block font-semibold">{t.freeTitle}</span>}
          line={t.freeLine}
          icon={<Sparkles size={20} className="text-accent shrink-0" />}
          onClick={() => setMode('freetext')}
        />
        <SkipButton onSkip={skip} />
      </PageFrame>
    );
  }

  const blank = text.trim() === '';
  return (
    <PageFrame line={t.freeTextLine}>
      {step === 'intro' && (
        <>
          <div className="card">
            <h3 className="text-sm font-semibold mb-2">{t.example}</h3>
            <p className="text-sm text-muted italic">{STANDARDS_EXAMPLE}</p>
          </div>
          <div className="flex flex-col sm:flex-row gap-3">
            <button type="button" className="btn btn-primary flex-1" onClick={() => startEditing('voice')}>
              {t.voice}
            </button>
            <button type="button" className="btn flex-1" onClick={() => startEditing('text')}>
              {t.text}
            </button>
          </div>
          <SkipButton onSkip={skip} />
        </>
      )}

      {step === 'editing' && (
        <>
          {source === 'voice' && (
            <div className="card space-y-3">
              <p className="text-sm text-muted">{t.voiceHint}</p>
              <VoiceRecorder
                transcribe={serviceApi.transcribeAudio}
                onTranscript={(heard) => setText((field) => appendTranscript(field, heard))}
              />
            </div>
          )}
          <textarea
            className="input min-h-[12rem] resize-y"
            placeholder={source === 'voice' ? t.voicePlaceholder : t.textPlaceholder}
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          {error !== '' && <div className="text-xs text-red-400">{error}</div>}
          <div className="flex gap-3">
            <button type="button" className="btn" onClick={() => setMode('choice')}>
              {t.back}
            </button>
            <button type="button" className="btn btn-primary flex-1" disabled={blank} onClick={() => void submit()}>
              <Check size={16} /> {t.submit}
            </button>
          </div>
        </>
      )}

      {step === 'submitting' && (
        <div className="card flex items-center gap-3">
          <LoaderCircle size={18} className="animate-spin text-accent" />
          <span>{t.submitting}</span>
        </div>
      )}
    </PageFrame>
  );
}
