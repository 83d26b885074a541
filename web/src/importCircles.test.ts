// No module of the pages reaches itself through its imports, type-only imports included: a
// circle makes the order modules load in matter, and it ties together concerns meant to be apart.
import { describe, expect, it } from "vitest";

const sources = import.meta.glob<string>(["./**/*.ts", "./**/*.tsx", "!./**/*.d.ts"], { query: "?raw", import: "default", eager: true });

// `import … from "x"`, `export … from "x"`, `import "x"` and `import("x")`.
const SPECIFIER = /\b(?:from|import)\s*\(?\s*["']([^"']+)["']/g;

function resolve(from: string, specifier: string, known: Set<string>): string | null {
  if (!specifier.startsWith(".")) return null;
  const parts = from.split("/").slice(0, -1);
  for (const part of specifier.split("/")) {
    if (part === "..") parts.pop();
    else if (part !== ".") parts.push(part);
  }
  const base = parts.join("/");
  const candidates = [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`];
  return candidates.find((c) => known.has(c)) ?? null;
}

function importGraph(files: Record<string, string>): Map<string, string[]> {
  const known = new Set(Object.keys(files));
  const graph = new Map<string, string[]>();
  for (const [file, text] of Object.entries(files)) {
    const targets = [...text.matchAll(SPECIFIER)].map((m) => resolve(file, m[1], known)).filter((t): t is string => t !== null);
    graph.set(file, [...new Set(targets)]);
  }
  return graph;
}

// Each circle once, as the path from its first module (in name order) back to it.
function importCircles(graph: Map<string, string[]>): string[][] {
  const circles = new Map<string, string[]>();
  const state = new Map<string, "open" | "done">();
  const path: string[] = [];
  const visit = (file: string) => {
    state.set(file, "open");
    path.push(file);
    for (const next of graph.get(file) ?? []) {
      if (state.get(next) === "open") {
        const circle = path.slice(path.indexOf(next));
        const start = circle.indexOf([...circle].sort()[0]);
        const rotated = [...circle.slice(start), ...circle.slice(0, start)];
        circles.set(rotated.join(" "), [...rotated, rotated[0]]);
      } else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(file, "done");
  };
  for (const file of [...graph.keys()].sort()) if (!state.has(file)) visit(file);
  return [...circles.values()];
}

describe("the pages' imports", () => {
  it("finds a circle, type-only and index imports included, and nothing in a straight line", () => {
    const graph = importGraph({
      "./a/index.ts": 'import type { B } from "../b";\nexport { c } from "./c";',
      "./a/c.ts": 'import "../d.tsx";',
      "./b.ts": 'import { a } from "./a";\nimport React from "react";',
      "./d.tsx": 'const lazy = import("./e");',
      "./e.ts": "export const e = 1;",
    });
    expect(importCircles(graph)).toEqual([["./a/index.ts", "./b.ts", "./a/index.ts"]]);
  });

  it("hold no circle", () => {
    expect(Object.keys(sources).length).toBeGreaterThan(50);
    expect(importCircles(importGraph(sources))).toEqual([]);
  });
});
