import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
export default defineConfig({
  root: "/work/wt/viewers/ui",
  plugins: [svelte()],
  base: "./",
  build: {
    outDir: "/tmp/harness-dist",
    emptyOutDir: true,
    target: "es2022",
    rollupOptions: { input: "/work/wt/viewers/ui/dev/viewers.html" },
  },
});
