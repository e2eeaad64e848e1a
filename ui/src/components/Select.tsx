import { ChevronDown } from 'lucide-react';
import { useEffect, useState, type SelectHTMLAttributes } from 'react';
import { flushSync } from 'react-dom';

export interface SelectOption {
  value: string;
  label: string;
}

type Props = Omit<SelectHTMLAttributes<HTMLSelectElement>, 'value' | 'onChange' | 'children'> & {
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  wrapperClassName?: string;
  /**
   * Put only the chosen entry in the page at first and the others once the drop-down has been
   * painted or is reached for (focused, pressed), whichever comes first. WebKit works out the
   * style of every entry as a drop-down is added, about as much as for a table row each, so a
   * form with a long catalogue would be slow to appear.
   */
  entriesAfterPaint?: boolean;
};

/**
 * The entries a drop-down shows: a stored value that none of them holds comes first, as it is,
 * so the drop-down shows what is stored and choosing any entry changes it.
 */
export function shownOptions(value: string, options: readonly SelectOption[]): readonly SelectOption[] {
  return options.some((o) => o.value === value) ? options : [{ value, label: value }, ...options];
}

/** Whether all entries are in the page: at once, or after the next paint and on first use. */
function useAllEntries(afterPaint: boolean): [boolean, () => void] {
  const [all, setAll] = useState(!afterPaint);
  useEffect(() => {
    if (all) return;
    // A task after the frame: effects of a click run before the frame is painted.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const later = () => (timer = setTimeout(() => setAll(true), 0));
    const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(later) : (later(), 0);
    return () => {
      if (frame && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [all]);
  // Before the browser acts on the event: the list it opens or steps through is the whole one.
  const now = () => {
    if (!all) flushSync(() => setAll(true));
  };
  return [all, now];
}

/**
 * A drop-down in the page's own look (the web view would otherwise draw it in the desktop
 * theme's light colours).
 */
export function Select({
  value,
  options,
  onChange,
  className = '',
  wrapperClassName = '',
  entriesAfterPaint = false,
  onFocus,
  onMouseDown,
  onKeyDown,
  ...rest
}: Props) {
  const [all, fill] = useAllEntries(entriesAfterPaint);
  const shown = shownOptions(value, options);
  const entries = all ? shown : shown.filter((o) => o.value === value).slice(0, 1);
  return (
    <span className={`relative block ${wrapperClassName}`}>
      <select
        className={`${className} appearance-none pr-6 cursor-pointer`}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onFocus={(e) => {
          fill();
          onFocus?.(e);
        }}
        onMouseDown={(e) => {
          fill();
          onMouseDown?.(e);
        }}
        onKeyDown={(e) => {
          fill();
          onKeyDown?.(e);
        }}
        {...rest}
      >
        {entries.map((o, i) => (
          <option key={i} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
      <ChevronDown size={12} className="pointer-events-none absolute right-2 top-1/2 -translate-y-1/2 text-muted" />
    </span>
  );
}
