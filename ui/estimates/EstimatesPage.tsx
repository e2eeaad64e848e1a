import { useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
import { ArrowRight, Calculator, CircleAlert, Clock, LoaderCircle, Package, RotateCw, Trash2, Wrench } from 'lucide-react';
import { useAppStore } from '../src/store/appStore';
import { boqCommands } from './boqCommands';
import { formatStoreDate } from './dates';
import { EstimateEditor } from './EstimateEditor';
import { ESTIMATE_STATUS_CLASSES, ESTIMATE_STATUS_LABELS, labelOf, type BoqProjectSummary } from './records';
import { failureText as errorText } from '../src/messages';
import { moneyAmount } from './screenFormat';
import { listTexts as t } from './texts';

/** What went wrong last on this screen, shown until the next load or archive succeeds. */
interface Failure {
  what: string;
  detail: string;
}

/** The signed-in user's estimates as tiles; one opened takes the screen as the editor. */
export function EstimatesPage() {
  const user = useAppStore((s) => s.user);
  const [projects, setProjects] = useState<BoqProjectSummary[]>([]);
  const [loading, setLoading] = useState(true);
  const [failure, setFailure] = useState<Failure | null>(null);
  // Until one load has answered, an empty list says nothing about the user's estimates.
  const [loadedOnce, setLoadedOnce] = useState(false);
  const [openId, setOpenId] = useState<number | null>(null);
  const userRef = useRef(user);
  userRef.current = user;

  const load = useCallback(async () => {
    const current = userRef.current;
    if (!current) return;
    setLoading(true);
    try {
      const list = await boqCommands.listProjects(String(current.id));
      setProjects(Array.isArray(list) ? list : []);
      setLoadedOnce(true);
      setFailure(null);
    } catch (err) {
      console.error('Failed to load BOQ projects:', err);
      setFailure({ what: t.loadFailed, detail: errorText(err) });
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [user, load]);

  const archive = async (event: MouseEvent, id: number) => {
    event.stopPropagation();
    if (!(await confirm(t.archiveAsk))) return;
    try {
      await boqCommands.deleteProject(id);
    } catch (err) {
      console.error('Failed to archive BOQ project:', err);
      setFailure({ what: t.archiveFailed, detail: errorText(err) });
      return;
    }
    await load();
  };

  if (openId !== null) {
    return (
      <EstimateEditor
        projectId={openId}
        onClose={() => {
          setOpenId(null);
          void load();
        }}
      />
    );
  }

  const showEmpty = !loading && loadedOnce && projects.length === 0 && failure === null;

  return (
    <section className="h-full flex flex-col p-6 overflow-y-auto">
      <div className="flex items-center gap-3">
        <Calculator size={24} className="text-accent shrink-0" />
        <div>
          <h1 className="text-xl font-semibold">{t.title}</h1>
          <p className="text-xs text-muted">{t.note}</p>
        </div>
      </div>
      <p className="text-xs text-muted pl-9 mt-1 mb-4">
        {t.routeLead}
        {t.routeSteps.map((step, i) => (
          <span key={step}>
            {i > 0 && t.routeJoint}
            <span className="text-accent">{step}</span>
          </span>
        ))}
      </p>

      {failure && !loading && (
        <div role="alert" className="card p-3 mb-3 flex items-start gap-2 text-sm border-red-400/40">
          <CircleAlert size={16} className="text-red-400 shrink-0 mt-0.5" />
          <div className="flex-1 min-w-0">
            <div className="font-medium">{failure.what}</div>
            <div className="text-xs text-muted break-words">{failure.detail}</div>
          </div>
          <button type="button" className="btn btn-secondary text-xs shrink-0" onClick={() => void load()}>
            <RotateCw size={12} />
            {t.retry}
          </button>
        </div>
      )}

      {loading ? (
        <div className="flex-1 flex items-center justify-center text-muted">
          <LoaderCircle size={16} className="animate-spin" />
          {t.loading}
        </div>
      ) : showEmpty ? (
        <div className="flex-1 flex flex-col items-center justify-center gap-2 text-center">
          <Calculator size={48} className="opacity-30" />
          <p className="text-sm">{t.empty}</p>
          <p className="text-xs max-w-md text-center">
            {t.emptyHint} <span className="text-accent">{t.emptyHintAction}</span>
          </p>
        </div>
      ) : (
        <div className="grid grid-cols-1 md:grid-cols-2 lg:grid-cols-3 gap-3">
          {projects.map((p) => (
            <div
              key={p.id}
              data-estimate-id={p.id}
              className="card card-interactive p-4 flex flex-col gap-2"
              onClick={() => setOpenId(p.id)}
            >
              <div className="flex items-start gap-2">
                <h2 className="flex-1 min-w-0 font-medium text-sm line-clamp-2">{p.name}</h2>
                <button
                  type="button"
                  title={t.archiveTitle}
                  aria-label={t.archiveTitle}
                  className="text-muted hover:text-red-400 shrink-0"
                  onClick={(e) => void archive(e, p.id)}
                >
                  <Trash2 size={14} />
                </button>
              </div>
              <div className={`text-xs ${labelOf(ESTIMATE_STATUS_CLASSES, p.status) ?? ''}`}>
                {labelOf(ESTIMATE_STATUS_LABELS, p.status) ?? ''}
              </div>
              <div className="flex items-center gap-3 text-xs text-muted">
                <span className="flex items-center gap-1">
                  <Package size={12} /> {p.panel_count}
                </span>
                <span className="flex items-center gap-1">
                  <Wrench size={12} /> {p.hardware_count}
                </span>
                <span className="ml-auto flex items-center gap-1">
                  <Clock size={12} />
                  {formatStoreDate(p.created_at)}
                </span>
              </div>
              <div className="text-lg font-semibold text-accent">{moneyAmount(p.total_cost)}</div>
              <div className="text-xs text-muted">
                {t.openDetails}
                <ArrowRight size={10} className="inline" />
              </div>
            </div>
          ))}
        </div>
      )}
    </section>
  );
}
