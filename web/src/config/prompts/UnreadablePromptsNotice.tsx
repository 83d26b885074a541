// Shown in place of the list while the stored prompts could not be read: why, where the
// unreadable file was kept, and the way to start again with an empty list.
import { toast } from "sonner";
import type { StoreLoadProblem } from "../../platform/store";
import { Button } from "../../shared/ui/Button";

interface UnreadablePromptsNoticeProps {
  problem: StoreLoadProblem;
  onStartNewList: () => Promise<void>;
  isStarting: boolean;
}

export function UnreadablePromptsNotice({ problem, onStartNewList, isStarting }: UnreadablePromptsNoticeProps) {
  const start = () => {
    onStartNewList().catch((error: unknown) => toast.error(`Could not start a new list: ${String(error)}`));
  };
  return (
    <div role="alert" className="flex max-w-xl flex-col gap-2 rounded-xl border border-destructive/50 bg-destructive/10 p-6 text-sm">
      <div className="text-lg font-semibold text-destructive">Your prompts could not be read</div>
      <p>{problem.message}.</p>
      {problem.keptAs ? (
        <p>
          The unreadable file was kept as <code className="break-all">{problem.keptAs}</code>. Nothing is saved over your prompts until
          you start a new list.
        </p>
      ) : (
        <p>The file could not be moved aside, so it was left where it is and nothing is saved over it.</p>
      )}
      <Button className="mt-2 self-start" variant="outline" onClick={start} disabled={isStarting}>
        Start a new list
      </Button>
    </div>
  );
}
