import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

/** Joins class names; of two conflicting Tailwind utilities the later one wins. */
export function cn(...parts: ClassValue[]): string {
  return twMerge(clsx(parts));
}
