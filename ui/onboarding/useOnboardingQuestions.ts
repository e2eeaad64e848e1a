import { useCallback, useEffect, useRef, useState } from 'react';
import { messageOr } from '../src/messages';
import { kbCommands, type OnboardingAnswers, type OnboardingQuestion, type UserConfiguration } from './kbCommands';
import { questionnaireFailures as f } from './texts';

/** The questionnaire's client of the knowledge base: loads the questions once when first shown. */
export function useOnboardingQuestions() {
  const [questions, setQuestions] = useState<OnboardingQuestion[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);

  const loadQuestions = useCallback(async (): Promise<void> => {
    setLoading(true);
    setError(null);
    try {
      const reply = await kbCommands.loadQuestions();
      if (alive.current) setQuestions(reply);
    } catch (err) {
      console.error(f.loadConsole, err);
      if (alive.current) setError(messageOr(err, f.load));
    } finally {
      if (alive.current) setLoading(false);
    }
  }, []);

  const submitAnswers = useCallback(async (userId: string, answers: OnboardingAnswers) => {
    try {
      return await kbCommands.submitAnswers(userId, answers);
    } catch (err) {
      throw new Error(messageOr(err, f.submit), { cause: err });
    }
  }, []);

  const getUserConfiguration = useCallback(async (userId: string): Promise<UserConfiguration> => {
    try {
      return await kbCommands.getUserConfiguration(userId);
    } catch (err) {
      throw new Error(messageOr(err, f.getConfiguration), { cause: err });
    }
  }, []);

  const resetConfiguration = useCallback(async (userId: string): Promise<void> => {
    try {
      await kbCommands.resetConfiguration(userId);
    } catch (err) {
      throw new Error(messageOr(err, f.reset), { cause: err });
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    void loadQuestions();
    return () => {
      alive.current = false;
    };
  }, [loadQuestions]);

  return { questions, loading, error, loadQuestions, submitAnswers, getUserConfiguration, resetConfiguration };
}
