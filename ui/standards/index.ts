// What other screens may use of the standards: the summary the onboarding's review shows.
export { StandardsReviewSummary } from './StandardsSummary';
