import { useState } from 'react';
import { Check, ChevronLeft, ChevronRight, LoaderCircle, Sparkles } from 'lucide-react';
import { cn } from '../src/cn';
import { failureText } from '../src/messages';
import type { OnboardingAnswers, OnboardingQuestion, QuestionOption, UserConfiguration } from './kbCommands';
import { canGoOn, progressPercent, questionnaireUserId, resultView, withAnswer } from './questionnaireRules';
import { questionnaireTexts as t } from './texts';
import { useOnboardingQuestions } from './useOnboardingQuestions';

// The questionnaire keeps to fixed colours of the palette, not the stylesheet's tokens.

export function QuestionProgress({ current, total }: { current: number; total: number }) {
  const percent = progressPercent(current, total);
  return (
    <div>
      <div className="flex justify-between text-sm text-gray-400 mb-2">
        <span>
          {t.question}
          {current}
          {t.of}
          {total}
        </span>
        <span>{percent}%</span>
      </div>
      <div className="h-1.5 bg-gray-800 rounded-full overflow-hidden">
        <div
          className="h-full bg-blue-600 rounded-full transition-all duration-300 ease-out"
          style={{ width: `${percent}%` }}
          data-testid="progress-fill"
        />
      </div>
    </div>
  );
}

export function OptionButton({
  option,
  selected,
  onSelect,
}: {
  option: QuestionOption;
  selected: boolean;
  onSelect: () => void;
}) {
  return (
    <button
      type="button"
      onClick={onSelect}
      aria-pressed={selected}
      className={cn(
        'w-full text-left flex items-center gap-3 px-4 py-3 rounded-lg border-2 transition-all duration-200',
        selected
          ? 'border-blue-500 bg-blue-600/20 text-white'
          : 'bg-[#1a1a1a] border-transparent hover:border-gray-700 text-gray-300',
      )}
    >
      {option.icon_emoji ? <span className="text-2xl">{option.icon_emoji}</span> : null}
      <span className="flex-1">{option.option_text_ru}</span>
      {selected && (
        <span className="w-6 h-6 rounded-full bg-blue-600 flex items-center justify-center shrink-0">
          <svg viewBox="0 0 24 24" className="w-4 h-4" fill="none" stroke="white" strokeWidth={3}>
            <path d="M5 13l4 4L19 7" strokeLinecap="round" strokeLinejoin="round" />
          </svg>
        </span>
      )}
    </button>
  );
}

export function QuestionView({
  question,
  selectedOption,
  onSelect,
}: {
  question: OnboardingQuestion;
  selectedOption: string | null;
  onSelect: (optionId: string) => void;
}) {
  return (
    <div className="space-y-4">
      <h2 className="text-xl font-semibold text-white">{question.question_text_ru}</h2>
      {question.help_text ? <p className="text-sm text-gray-400">{question.help_text}</p> : null}
      <div className="space-y-2">
        {question.options.map((option) => (
          <OptionButton
            key={option.option_id}
            option={option}
            selected={option.option_id === selectedOption}
            onSelect={() => onSelect(option.option_id)}
          />
        ))}
      </div>
    </div>
  );
}

export function ConfigurationResult({ config, onContinue }: { config: UserConfiguration; onContinue: () => void }) {
  const view = resultView(config);
  return (
    <div className="h-full overflow-y-auto bg-black text-white">
      <div className="max-w-xl mx-auto px-6 py-10 flex flex-col items-center text-center space-y-6">
        <div className="w-16 h-16 rounded-full bg-green-600 flex items-center justify-center">
          <Check size={32} />
        </div>
        <div className="space-y-2">
          <div className="text-xs uppercase tracking-wide text-blue-400 flex items-center justify-center gap-1">
            <Sparkles size={14} /> {t.done}
          </div>
          <h2 className="text-2xl font-bold">{t.resultHeading}</h2>
          <p className="text-gray-400">{t.resultLine}</p>
        </div>
        <div className="grid grid-cols-2 gap-4 w-full">
          <div className="bg-[#1a1a1a] rounded-lg p-4">
            <div className="text-3xl font-bold text-blue-400" data-testid="parameter-count">
              {view.parameterCount}
            </div>
            <div className="text-sm text-gray-400">{t.parameters}</div>
          </div>
          <div className="bg-[#1a1a1a] rounded-lg p-4">
            <div className="text-3xl font-bold text-blue-400" data-testid="rule-count">
              {view.ruleCount}
            </div>
            <div className="text-sm text-gray-400">{t.rules}</div>
          </div>
        </div>
        {view.ruleCount > 0 && (
          <div className="bg-[#1a1a1a] rounded-lg p-4 w-full text-left">
            <h3 className="text-xs uppercase tracking-wide text-gray-400 mb-3">{t.activeRules}</h3>
            <div className="flex flex-wrap gap-2">
              {view.chips.map((id, i) => (
                <span key={i} className="px-2 py-1 rounded bg-blue-600/20 text-blue-300 text-xs" data-testid="rule-chip">
                  {id}
                </span>
              ))}
              {view.moreRules > 0 && (
                <span className="px-2 py-1 text-xs text-gray-400">
                  +{view.moreRules}
                  {t.more}
                </span>
              )}
            </div>
          </div>
        )}
        <details className="bg-[#1a1a1a] rounded-lg p-4 w-full text-left">
          <summary className="cursor-pointer text-sm text-gray-300">
            {t.showAll}
            {view.parameterCount})
          </summary>
          <div className="mt-3 space-y-1">
            {view.rows.map(([key, value]) => (
              <div key={key} className="flex justify-between gap-4 text-sm" data-testid="parameter-row">
                <span className="font-mono text-xs text-gray-500 break-all">{key}</span>
                <span className="text-gray-200 text-right">{value}</span>
              </div>
            ))}
            {view.moreParameters > 0 && (
              <div className="text-xs text-gray-500">
                {t.andMore}
                {view.moreParameters}
                {t.parametersWord}
              </div>
            )}
          </div>
        </details>
        <button
          type="button"
          className="w-full py-3 rounded-lg bg-blue-600 hover:bg-blue-700 font-medium"
          onClick={onContinue}
        >
          {t.continue}
        </button>
        <p className="text-xs text-gray-500">{t.note}</p>
      </div>
    </div>
  );
}

export function Questionnaire({
  onComplete,
  onBack,
}: {
  onComplete: (config: UserConfiguration) => void;
  onBack: () => void;
}) {
  const { questions, loading, error, submitAnswers } = useOnboardingQuestions();
  // Made once when the questionnaire is first shown; every showing answers under a new id.
  const [userId] = useState(() => questionnaireUserId(Date.now()));
  const [index, setIndex] = useState(0);
  const [answers, setAnswers] = useState<OnboardingAnswers>({});
  const [sending, setSending] = useState(false);
  const [sendError, setSendError] = useState<string | null>(null);
  const [result, setResult] = useState<UserConfiguration | null>(null);

  if (loading) {
    return (
      <div className="h-full bg-black flex flex-col items-center justify-center gap-3 text-gray-400">
        <LoaderCircle size={32} className="animate-spin text-blue-500" />
        <span>{t.loading}</span>
      </div>
    );
  }
  if (error !== null) {
    return (
      <div className="h-full bg-black flex flex-col items-center justify-center gap-3 text-white">
        <div className="text-xl text-red-400">{t.loadError}</div>
        <div className="text-gray-400">{error}</div>
        <button type="button" className="px-4 py-2 rounded-lg bg-[#1a1a1a] hover:bg-[#252525]" onClick={onBack}>
          {t.back}
        </button>
      </div>
    );
  }
  if (result) return <ConfigurationResult config={result} onContinue={() => onComplete(result)} />;
  const question = questions[index];
  if (!question) return <div className="h-full bg-black" />;

  const last = index === questions.length - 1;
  const mainEnabled = canGoOn(answers, question.question_id, sending);

  const send = async () => {
    setSending(true);
    setSendError(null);
    try {
      setResult(await submitAnswers(userId, answers));
    } catch (err) {
      setSendError(failureText(err));
    } finally {
      setSending(false);
    }
  };

  const onMain = () => {
    if (!mainEnabled) return;
    if (last) void send();
    else setIndex((i) => Math.min(i + 1, questions.length - 1));
  };

  return (
    <div className="h-full bg-black text-white flex flex-col">
      <div className="shrink-0 px-6 py-4 border-b border-gray-800">
        <div className="max-w-2xl mx-auto">
          <QuestionProgress current={index + 1} total={questions.length} />
        </div>
      </div>
      <div className="flex-1 overflow-y-auto px-6 py-6">
        <div className="max-w-2xl mx-auto">
          <QuestionView
            question={question}
            selectedOption={answers[question.question_id] ?? null}
            onSelect={(optionId) => setAnswers((a) => withAnswer(a, question.question_id, optionId))}
          />
        </div>
      </div>
      <div className="shrink-0 px-6 py-4 border-t border-gray-800">
        <div className="max-w-2xl mx-auto">
          <div className="flex items-center gap-3">
            {index > 0 && (
              <button
                type="button"
                className="flex items-center gap-1 px-4 py-2 rounded-lg bg-[#1a1a1a] hover:bg-[#252525] text-gray-300"
                onClick={() => setIndex((i) => Math.max(i - 1, 0))}
              >
                <ChevronLeft size={16} /> {t.back}
              </button>
            )}
            <div className="flex-1" />
            {index === 0 && (
              <button type="button" className="px-4 py-2 text-gray-400 hover:text-white" onClick={onBack}>
                {t.cancel}
              </button>
            )}
            <button
              type="button"
              disabled={!mainEnabled}
              onClick={onMain}
              className={cn(
                'flex items-center gap-2 px-6 py-2 rounded-lg font-medium',
                mainEnabled ? 'bg-blue-600 hover:bg-blue-700 text-white' : 'bg-gray-800 text-gray-500 cursor-not-allowed',
              )}
            >
              {sending ? (
                <>
                  <LoaderCircle size={16} className="animate-spin" /> {t.sending}
                </>
              ) : last ? (
                <>
                  <Check size={16} /> {t.finish}
                </>
              ) : (
                <>
                  {t.next} <ChevronRight size={16} />
                </>
              )}
            </button>
          </div>
          {sendError !== null && <div className="mt-3 text-center text-sm text-red-400">{sendError}</div>}
        </div>
      </div>
    </div>
  );
}
