import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { svelteTesting } from "@testing-library/svelte/vite";

export default defineConfig({
  // Component tests mount the browser build of Svelte; the page build is unaffected.
  plugins: [svelte(), ...(process.env.VITEST ? [svelteTesting()] : [])],
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // The two engines the page runs in: WebKitGTK (the desktop host) and Chromium-family
    // browsers (quiren-web). The CSS minifier treats a prefixed and a standard property as one
    // and keeps the last declared unless the targets need both: with these it keeps both
    // forms of backdrop-filter (declared prefixed first, standard last), so both engines blur.
    cssTarget: ["chrome111", "safari16"],
    // Every asset ships inside the executable: no inlining games, no source maps.
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    include: ["tests/**/*.test.ts"],
    environment: "node",
    // A few cases highlight or sanitise large inputs; give them room on slow machines.
    testTimeout: 60000,
    // Test files share their worker's module graph instead of re-importing Svelte, Shiki and
    // jsdom per file. A test file that changes shared state (stores, the transport, timers, the
    // document) has to reset it before its cases.
    isolate: false,
  },
});
