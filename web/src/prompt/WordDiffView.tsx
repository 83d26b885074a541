import { useMemo } from "react";
import { cn } from "../shared/ui/cn";
import { wordDiff, type DiffPart } from "./wordDiff";

const PART_STYLE: Record<DiffPart["kind"], string> = {
  added: "bg-green-500/20 text-green-700 dark:text-green-400",
  // Struck through too: colour alone does not tell removed from added.
  removed: "bg-red-500/20 text-red-700 line-through dark:text-red-400",
  unchanged: "",
};

function DiffSpan({ part }: { part: DiffPart }) {
  return (
    <span data-diff={part.kind} className={cn(PART_STYLE[part.kind])}>
      {part.text}
    </span>
  );
}

// The word diff of two texts; the texts become text nodes only.
export function WordDiffView({ oldText, newText }: { oldText: string; newText: string }) {
  const parts = useMemo(() => wordDiff(oldText, newText), [oldText, newText]);
  return (
    <>
      {parts.map((part, i) => (
        <DiffSpan key={i} part={part} />
      ))}
    </>
  );
}
