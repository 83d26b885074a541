// The scripted native side of the page tests (src/ipc/scriptedNative.ts), bundled into one
// script that a browser page runs before its own scripts.
import { fileURLToPath } from "node:url";
import { build } from "rolldown";

const ENTRY = fileURLToPath(new URL("../src/ipc/installScriptedNative.ts", import.meta.url));

// Resolves to a function that gives the init script for one page's `seed` (plain data:
// { apiKey, files, pending }, see NativeSeed).
export async function bundleScriptedNative() {
  const bundle = await build({
    input: ENTRY,
    write: false,
    output: { format: "iife", name: "MQScriptedNative" },
    // Only a constant comes from the modules that import the query library; its "use client"
    // directives mean nothing here.
    onLog(level, log, report) {
      if (log.code !== "MODULE_LEVEL_DIRECTIVE") report(level, log);
    },
  });
  const code = bundle.output[0].code;
  return (seed) => `${code}\nMQScriptedNative.installScriptedNative(${JSON.stringify(seed)});`;
}
