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
    // React and the UI libraries live in the one shared module; it is served from inside the program.
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      input: { main: "index.html", prompt: "prompt.html" },
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: "assets/[name]-[hash:8][extname]",
        hashCharacters: "hex",
        codeSplitting: {
          groups: [{ name: "shared", test: /node_modules|rolldown|[\\/]src[\\/](ipc|platform|shared)[\\/]/ }],
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
