import type { ReactNode } from 'react';
import { X } from 'lucide-react';
import { cn } from '../cn';
import { dialogTexts } from './texts';

/** The dimmed layer over the whole window that a dialog sits on, centred. */
export function Overlay({ className, children }: { className?: string; children: ReactNode }) {
  return (
    <div className={cn('fixed inset-0 z-50 bg-black/70 flex items-center justify-center p-4', className)}>
      {children}
    </div>
  );
}

/** The cross that closes a dialog; its label is its tooltip too. */
export function CloseButton({
  onClick,
  label = dialogTexts.close,
  size = 18,
  className,
}: {
  onClick: () => void;
  label?: string;
  size?: number;
  className?: string;
}) {
  return (
    <button
      type="button"
      className={cn('text-muted hover:text-fg', className)}
      title={label}
      aria-label={label}
      onClick={onClick}
    >
      <X size={size} />
    </button>
  );
}

export interface DialogProps {
  /** The panel's look and size. */
  className?: string;
  /** The dimmed layer's, where it differs. */
  overlayClassName?: string;
  /** The dialog's name for assistive technology, when no heading names it. */
  label?: string;
  /** Given, a cross in the top right corner calls it. */
  onClose?: () => void;
  testId?: string;
  children: ReactNode;
}

/** A modal dialog over the window. */
export function Dialog({ className, overlayClassName, label, onClose, testId, children }: DialogProps) {
  return (
    <Overlay className={overlayClassName}>
      <div role="dialog" aria-label={label} className={cn('relative', className)} data-testid={testId}>
        {onClose && <CloseButton onClick={onClose} className="absolute top-3 right-3" />}
        {children}
      </div>
    </Overlay>
  );
}
