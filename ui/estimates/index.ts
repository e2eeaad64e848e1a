// What other screens may use of the estimates: the hand-over of a generated model.
export { createEstimateForModel, type ModelHandOver } from './handOver';
