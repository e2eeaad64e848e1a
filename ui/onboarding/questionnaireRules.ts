import type { OnboardingAnswers, UserConfiguration } from './kbCommands';

export const MAX_RULE_CHIPS = 6;
export const MAX_PARAMETER_ROWS = 20;

/** The questionnaire's own user id, tied to no account: "device_" and the time in milliseconds. */
export const questionnaireUserId = (nowMs: number) => `device_${Math.trunc(nowMs)}`;

/** The position as a whole percentage, a half going up: 1 of 8 is 13, 1 of 12 is 8. */
export function progressPercent(current: number, total: number): number {
  if (total <= 0) return 0;
  return Math.floor((current / total) * 100 + 0.5);
}

/** The answers with the choice for one question replaced; the others stay as they were. */
export function withAnswer(answers: OnboardingAnswers, questionId: string, optionId: string): OnboardingAnswers {
  return { ...answers, [questionId]: optionId };
}

/** The main button: on only for an answered question while nothing is being sent. */
export const canGoOn = (answers: OnboardingAnswers, questionId: string | undefined, sending: boolean) =>
  !sending && questionId !== undefined && Object.prototype.hasOwnProperty.call(answers, questionId);

/** What the result screen shows of a configuration. */
export function resultView(config: UserConfiguration) {
  const parameters = Object.entries(config.parameters ?? {});
  const rules = Array.isArray(config.enabled_rules) ? config.enabled_rules : [];
  return {
    parameterCount: parameters.length,
    ruleCount: rules.length,
    chips: rules.slice(0, MAX_RULE_CHIPS),
    moreRules: Math.max(0, rules.length - MAX_RULE_CHIPS),
    rows: parameters.slice(0, MAX_PARAMETER_ROWS),
    moreParameters: Math.max(0, parameters.length - MAX_PARAMETER_ROWS),
  };
}
