import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";

export default defineConfig({
  plugins: [svelte()],
  // Component tests mount into jsdom, so they need Svelte's client build, not its server one.
  resolve: process.env.VITEST ? { conditions: ["browser"] } : undefined,
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Every asset ships inside the executable: no inlining games, no source maps.
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    include: ["tests/**/*.test.ts"],
    environment: "node",
    // A few cases highlight or sanitise large inputs; give them room on slow machines.
    testTimeout: 60000,
  },
});
