import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The toast library writes its style sheet into a <style> element as it loads, which the pages'
// content policy refuses (styles come only from our own files); the sheet is imported with the
// page's styles instead (src/config/ui/ToastHost.tsx). A library update that changes the call
// fails the build rather than bringing the refusal back.
function toastsWithoutStyleElement(): Plugin {
  return {
    name: "toasts-without-style-element",
    transform(code, id) {
      if (!/[\\/]node_modules[\\/]sonner[\\/]dist[\\/]index\.mjs$/.test(id)) return null;
      const stripped = code.replace(/^__insertCSS\(".*"\);$/m, "");
      if (stripped === code) this.error("the toast library no longer inserts its style sheet in the expected way");
      return { code: stripped, map: null };
    },
  };
}

// Asset names are "<page>-<8 hex>.<ext>": the configuration page is "main", the prompt page
// "prompt", what both import lands in one shared module, and the bundler's small runtime is a
// module of its own.
export default defineConfig({
  base: "./",
  plugins: [react(), tailwindcss(), toastsWithoutStyleElement()],
  server: { port: 1420, strictPort: true, host: "127.0.0.1" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    // The shared module and the configuration page's script are a few hundred KB each; both are
    // served from inside the program.
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      input: { main: "index.html", prompt: "prompt.html" },
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: "assets/[name]-[hash:8][extname]",
        hashCharacters: "hex",
        // Only what both pages import is shared: the prompt page, kept loaded all day, never
        // parses the configuration page's form, dialog, toast and markdown libraries.
        codeSplitting: {
          groups: [{ name: "shared", test: /node_modules|[\\/]src[\\/](ipc|platform|shared)[\\/]/, minShareCount: 2 }],
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
