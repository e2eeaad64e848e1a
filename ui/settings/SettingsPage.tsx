import { useNavigate } from 'react-router';
import { ArrowLeft, RotateCcw } from 'lucide-react';
import { pathSeparator } from '../src/bridge';
import { fileCommands } from '../src/api/native';
import { useAppStore } from '../src/store/appStore';
import { settingsTexts as t } from './texts';

export const FORCE_ONBOARDING_KEY = 'force_onboarding';

/** Where scripts land, written with the platform's separator. */
export function scriptPathExample(separator: string): string {
  return [t.exchangeFolder, 'input', t.exchangeScript].join(separator);
}

/** An example exchange folder in the user's home, in the platform's form. */
export function exchangeDirPlaceholder(separator: string): string {
  return separator === '\\' ? 'C:\\Users\\...\\Bazis_Exchange' : '/home/.../Bazis_Exchange';
}

export function SettingsPage() {
  const dir = useAppStore((s) => s.bazisExchangeDir);
  const setDir = useAppStore((s) => s.setBazisExchangeDir);
  const navigate = useNavigate();
  const separator = pathSeparator();

  const browse = () => {
    fileCommands
      .pickDirectory(dir)
      .then((picked) => {
        if (picked) setDir(picked);
      })
      .catch(() => undefined);
  };

  const onboardAgain = () => {
    try {
      localStorage.setItem(FORCE_ONBOARDING_KEY, '1');
    } catch {
      return;
    }
    navigate('/onboarding');
  };

  return (
    <div className="h-full flex flex-col">
      <header className="px-6 py-4 border-b border-border flex items-center gap-3">
        <button type="button" className="btn text-sm" title={t.backTooltip} onClick={() => navigate('/chat')}>
          <ArrowLeft size={14} />
          {t.back}
        </button>
        <h1 className="text-lg font-semibold">{t.title}</h1>
      </header>
      <div className="flex-1 overflow-y-auto p-6">
        <div className="max-w-2xl space-y-4">
          <section className="card space-y-3">
            <h2 className="font-semibold">{t.exchangeTitle}</h2>
            <p className="text-sm text-muted">
              {t.exchangeSaves} <span className="font-mono">{scriptPathExample(separator)}</span>
              {t.exchangeInBazis} <span className="font-mono">{t.exchangeMenu}</span>.
            </p>
            <div className="flex gap-2">
              <input
                className="input font-mono text-sm flex-1 min-w-0"
                value={dir ?? ''}
                placeholder={exchangeDirPlaceholder(separator)}
                spellCheck={false}
                onChange={(e) => setDir(e.target.value)}
              />
              <button type="button" className="btn" onClick={browse}>
                {t.browse}
              </button>
            </div>
          </section>

          <section className="card space-y-3">
            <h2 className="font-semibold">{t.onboardingTitle}</h2>
            <p className="text-sm text-muted">{t.onboardingText}</p>
            <button type="button" className="btn btn-primary text-sm" onClick={onboardAgain}>
              <RotateCcw size={14} />
              {t.onboardingButton}
            </button>
          </section>

          <section className="card space-y-3">
            <h2 className="font-semibold">{t.accountTitle}</h2>
            <p className="text-sm text-muted">{t.accountText}</p>
          </section>
        </div>
      </div>
    </div>
  );
}
