import type { Config } from 'tailwindcss';

const token = (name: string) => `hsl(var(--${name}) / <alpha-value>)`;

export default {
  // Every folder of the pages, so a new screen's classes are never left out of the stylesheet.
  content: ['./index.html', './*/**/*.{ts,tsx}', '!./node_modules/**', '!./scripts/**'],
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
  // The transform, ring, shadow and filter defaults on the elements whose classes use them, not
  // on every element and its ::before and ::after: WebKit's style work for each element added
  // (a line's form, the rows coming into view) is about halved.
  experimental: { optimizeUniversalDefaults: true },
} satisfies Config;
