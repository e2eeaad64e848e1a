// @vitest-environment node
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { RuleTester } from 'eslint';
import { afterAll, describe, it } from 'vitest';
import { folderBoundaries } from './folderBoundaries.js';

RuleTester.describe = describe;
RuleTester.it = it;
RuleTester.afterAll = afterAll;

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const at = (file: string) => path.join(ui, file);
const tester = new RuleTester({ languageOptions: { ecmaVersion: 2022, sourceType: 'module' } });

tester.run('folder-boundaries', folderBoundaries as never, {
  valid: [
    { filename: at('chat/ChatPage.tsx'), code: "import { serviceApi } from '../src/api/service';" },
    { filename: at('chat/ChatPage.tsx'), code: "import { BriefCard } from './BriefCard';" },
    { filename: at('chat/ChatPage.tsx'), code: "import { createEstimateForModel } from '../estimates';" },
    { filename: at('chat/ChatPage.tsx'), code: "import { x } from '../estimates/index';" },
    { filename: at('estimates/exports/common.ts'), code: "import { fs } from '../../src/bridge';" },
    { filename: at('estimates/exports/pdf.ts'), code: "import { formatRuDateTime } from '../dates';" },
    { filename: at('app/AppRoutes.tsx'), code: "const ChatPage = () => import('../chat/ChatPage');" },
    { filename: at('app/AppRoutes.tsx'), code: "import { LoginScreen } from '../sign-in/LoginScreen';" },
    { filename: at('app/AppRoutes.tsx'), code: "import { x } from '../estimates';" },
    { filename: at('app/Sidebar.tsx'), code: "import { cn } from '../src/cn';" },
    { filename: at('sign-in/LoginScreen.test.tsx'), code: "import { AppRoutes } from '../app/AppRoutes';" },
    { filename: at('sign-in/LoginScreen.test.tsx'), code: "const chat = () => import('../chat/ChatPage');" },
    { filename: at('src/store/appStore.ts'), code: "import { defaultExchangeDir } from '../bridge';" },
    { filename: at('chat/ChatPage.tsx'), code: "import { useState } from 'react';" },
  ],
  invalid: [
    { filename: at('chat/ChatPage.tsx'), code: "import { boqCommands } from '../estimates/boqCommands';", errors: [{ messageId: 'intoScreen' }] },
    { filename: at('onboarding/Review.tsx'), code: "export { SummaryRows } from '../standards/StandardsSummary';", errors: [{ messageId: 'intoScreen' }] },
    { filename: at('app/AppRoutes.tsx'), code: "const p = () => import('../chat/chatRules');", errors: [{ messageId: 'deepFromApp' }] },
    { filename: at('app/AppRoutes.tsx'), code: "import { x } from '../estimates/exports/PdfPage';", errors: [{ messageId: 'deepFromApp' }] },
    { filename: at('onboarding/OnboardingPage.tsx'), code: "import { StandardsPage } from '../standards/StandardsPage';", errors: [{ messageId: 'intoScreen' }] },
    { filename: at('estimates/exports/common.ts'), code: "import { t } from '../../chat/chatTexts';", errors: [{ messageId: 'intoScreen' }] },
    { filename: at('chat/ChatPage.test.tsx'), code: "vi.mock('../billing/billingRules');", errors: [{ messageId: 'deepFromApp' }] },
    { filename: at('chat/ChatPage.tsx'), code: "import { Sidebar } from '../app/Sidebar';", errors: [{ messageId: 'intoApp' }] },
    { filename: at('src/api/native.ts'), code: "import { boqCommands } from '../../estimates';", errors: [{ messageId: 'sharedUp' }] },
    { filename: at('src/testing/render.tsx'), code: "import { AppRoutes } from '../../app/AppRoutes';", errors: [{ messageId: 'sharedUp' }] },
  ],
});
