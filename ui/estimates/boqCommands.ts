import { invoke } from '../src/bridge';
import type {
  BoqHardwareInput,
  BoqHardwarePrice,
  BoqMaterialPrice,
  BoqPanelInput,
  BoqProjectDetails,
  BoqProjectSummary,
} from './records';

// One native command per method; replies come back unchanged and failures reject with the
// native error text. Nothing is caught or retried here: callers decide what to show.

export interface CreateProjectInput {
  userId: string;
  name: string;
  description?: string | null;
  panels: BoqPanelInput[];
  hardware: BoqHardwareInput[];
  laborPercent?: number | null;
}

const DEFAULT_LABOR_PERCENT = 25;

export const boqCommands = {
  createProject: ({ userId, name, description, panels, hardware, laborPercent }: CreateProjectInput) =>
    invoke<number>('boq_create_project', {
      userId,
      name,
      description: description ?? null,
      panels,
      hardware,
      laborPercent: laborPercent ?? DEFAULT_LABOR_PERCENT,
    }),
  listProjects: (userId: string) => invoke<BoqProjectSummary[]>('boq_list_projects', { userId }),
  loadProject: (projectId: number) => invoke<BoqProjectDetails>('boq_load_project', { projectId }),
  /** Archives the project; the store keeps it. */
  deleteProject: (projectId: number) => invoke<null>('boq_delete_project', { projectId }),
  updateStatus: (projectId: number, status: string) =>
    invoke<null>('boq_update_status', { projectId, status }),
  linkToModel: (projectId: number, modelId: number, dslJson?: string | null) =>
    invoke<null>('boq_link_to_model', { projectId, modelId, dslJson: dslJson ?? null }),
  listMaterials: () => invoke<BoqMaterialPrice[]>('boq_list_materials', {}),
  listHardware: () => invoke<BoqHardwarePrice[]>('boq_list_hardware', {}),
  updatePanel: (panelId: number, panel: BoqPanelInput) =>
    invoke<null>('boq_update_panel', { panelId, panel }),
  deletePanel: (panelId: number) => invoke<null>('boq_delete_panel', { panelId }),
  addPanel: (projectId: number, panel: BoqPanelInput) =>
    invoke<number>('boq_add_panel', { projectId, panel }),
  updateHardware: (hardwareId: number, hardware: BoqHardwareInput) =>
    invoke<null>('boq_update_hardware', { hardwareId, hardware }),
  deleteHardware: (hardwareId: number) => invoke<null>('boq_delete_hardware', { hardwareId }),
  addHardware: (projectId: number, hardware: BoqHardwareInput) =>
    invoke<number>('boq_add_hardware', { projectId, hardware }),
  /** Resolves to the project's new total cost. */
  updateSettings: (projectId: number, laborPercent: number, retailMultiplier: number) =>
    invoke<number>('boq_update_settings', { projectId, laborPercent, retailMultiplier }),
};

export type BoqCommands = typeof boqCommands;
