import type { BoqProjectDetails } from '../records';

/** The loaded record exactly as received, indented by two spaces, without a final line end. */
export function buildJson(details: BoqProjectDetails): string {
  return JSON.stringify(details, null, 2);
}
