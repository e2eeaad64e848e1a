import type { LucideIcon } from 'lucide-react';
import { cn } from '../cn';

/** The heading of a page that introduces a step: a small badge with its icon, a title and one line. */
export function PageIntro({
  icon: Icon,
  badge,
  title,
  line,
  centered = false,
}: {
  icon: LucideIcon;
  badge: string;
  title: string;
  line: string;
  centered?: boolean;
}) {
  return (
    <div className={cn('space-y-2', centered && 'text-center')}>
      <div className="inline-flex items-center gap-1 text-xs uppercase tracking-wide text-accent">
        <Icon size={14} /> {badge}
      </div>
      <h1 className="text-2xl font-bold">{title}</h1>
      <p className="text-muted">{line}</p>
    </div>
  );
}
