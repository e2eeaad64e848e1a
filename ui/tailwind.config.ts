import type { Config } from 'tailwindcss';

const token = (name: string) => `hsl(var(--${name}) / <alpha-value>)`;

export default {
  content: ['./index.html', './{src,shell,estimates,standards}/**/*.{ts,tsx}'],
  // The component classes belong to the look whether or not a screen uses them yet.
  safelist: ['btn', 'btn-primary', 'input', 'card', 'card-interactive'],
  theme: {
    extend: {
      colors: {
        bg: token('bg'),
        panel: token('panel'),
        fg: token('fg'),
        muted: token('muted'),
        border: token('border'),
        accent: token('accent'),
      },
      fontFamily: {
        sans: ['Inter', 'system-ui', 'sans-serif'],
        mono: ['"JetBrains Mono"', 'Consolas', 'monospace'],
      },
    },
  },
  plugins: [],
} satisfies Config;
