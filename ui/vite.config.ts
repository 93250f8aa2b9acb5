import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The build is served from quorvanta://app/ out of the executable. Every asset
// stays a file of its own (nothing inlined as a data: URI) because the page's
// security policy admits the app's own origin only.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: "es2022",
  },
  test: {
    environment: "node",
  },
});
