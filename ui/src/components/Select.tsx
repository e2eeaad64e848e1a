import { ChevronDown } from 'lucide-react';
import type { SelectHTMLAttributes } from 'react';

export interface SelectOption {
  value: string;
  label: string;
}

type Props = Omit<SelectHTMLAttributes<HTMLSelectElement>, 'value' | 'onChange' | 'children'> & {
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  wrapperClassName?: string;
};

/**
 * The entries a drop-down shows: a stored value that none of them holds comes first, as it is,
 * so the drop-down shows what is stored and choosing any entry changes it.
 */
export function shownOptions(value: string, options: readonly SelectOption[]): readonly SelectOption[] {
  return options.some((o) => o.value === value) ? options : [{ value, label: value }, ...options];
}

/**
 * A drop-down in the page's own look (the web view would otherwise draw it in the desktop
 * theme's light colours).
 */
export function Select({ value, options, onChange, className = '', wrapperClassName = '', ...rest }: Props) {
  return (
    <span className={`relative block ${wrapperClassName}`}>
      <select
        className={`${className} appearance-none pr-6 cursor-pointer`}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        {...rest}
      >
        {shownOptions(value, options).map((o, i) => (
          <option key={i} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
      <ChevronDown size={12} className="pointer-events-none absolute right-2 top-1/2 -translate-y-1/2 text-muted" />
    </span>
  );
}
