import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// Asset names are "<page>-<8 hex>.<ext>": the configuration page is "main", the prompt page
// "prompt", and what both import lands in one shared module.
export default defineConfig({
  base: "./",
  plugins: [react(), tailwindcss()],
  server: { port: 1420, strictPort: true, host: "127.0.0.1" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: { main: "index.html", prompt: "prompt.html" },
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: "assets/[name]-[hash:8][extname]",
        hashCharacters: "hex",
        manualChunks: (id: string) =>
          id.includes("/node_modules/") || /\/src\/(ipc|platform|shared)\//.test(id) ? "shared" : undefined,
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
