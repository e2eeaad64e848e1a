/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_SERVICE_URL?: string;
  readonly VITE_BILLING_URL?: string;
  readonly VITE_DEFAULT_EXCHANGE_DIR?: string;
}
