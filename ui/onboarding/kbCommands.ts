import { invoke } from '../src/bridge';

// The knowledge base's records as its commands write them.

export interface QuestionOption {
  option_id: string;
  option_text_ru: string;
  option_text_en: string | null;
  order_index: number;
  is_default: boolean;
  icon_emoji: string | null;
}

export interface OnboardingQuestion {
  question_id: string;
  category: string;
  order_index: number;
  question_text_ru: string;
  question_text_en: string | null;
  help_text: string | null;
  is_required: boolean;
  options: QuestionOption[];
}

export interface UserConfiguration {
  parameters: Record<string, string>;
  enabled_rules: string[];
  disabled_rules: string[];
}

/** Question id to the chosen option id. */
export type OnboardingAnswers = Record<string, string>;

// One native command per method; failures reject with the native error text, a plain string.
export const kbCommands = {
  loadQuestions: () => invoke<OnboardingQuestion[]>('load_onboarding_questions', {}),
  submitAnswers: (userId: string, answers: OnboardingAnswers) =>
    invoke<UserConfiguration>('submit_onboarding_answers', { userId, answers }),
  getUserConfiguration: (userId: string) => invoke<UserConfiguration>('get_user_configuration', { userId }),
  resetConfiguration: (userId: string) => invoke<null>('reset_user_configuration', { userId }),
};
