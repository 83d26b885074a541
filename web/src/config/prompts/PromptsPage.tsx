// The list of the user's prompts, with the dialog that creates or edits one.
import { useRef, useState } from "react";
import { toast } from "sonner";
import { usePrompts, usePromptsLoadProblem } from "../../shared/promptHooks";
import type { StoredPrompt } from "../../shared/promptSchema";
import { Button } from "../../shared/ui/Button";
import { Dialog, DialogBody, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../ui/Dialog";
import { PlusIcon } from "../ui/icons";
import { PromptCard } from "./PromptCard";
import { PromptEditor } from "./PromptEditor";
import { useUnregisteredShortcuts } from "./useUnregisteredShortcuts";
import { UnreadablePromptsNotice } from "./UnreadablePromptsNotice";
import { useVisibleRows } from "./useVisibleRows";

// The space between two cards, in pixels (the list's gap-2).
const CARD_GAP = 8;

// The ids with the one at `index` moved by `step`, or null when that leaves the list.
export function movedIds(ids: readonly string[], index: number, step: -1 | 1): string[] | null {
  const target = index + step;
  if (index < 0 || index >= ids.length || target < 0 || target >= ids.length) return null;
  const next = [...ids];
  const [id] = next.splice(index, 1);
  next.splice(target, 0, id);
  return next;
}

export function PromptsPage() {
  const { prompts, deletePrompt, reorderPrompts } = usePrompts();
  const unregistered = useUnregisteredShortcuts(prompts);
  const { problem, startNewList } = usePromptsLoadProblem();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editing, setEditing] = useState<StoredPrompt | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const rows = useVisibleRows(prompts.length, list, CARD_GAP);

  const openNew = () => {
    setEditing(null);
    setDialogOpen(true);
  };
  const openEdit = (prompt: StoredPrompt) => {
    setEditing(prompt);
    setDialogOpen(true);
  };
  const onOpenChange = (open: boolean) => {
    setDialogOpen(open);
    if (!open) setEditing(null);
  };

  const move = (index: number, step: -1 | 1) => {
    const ids = movedIds(
      prompts.map((p) => p.id),
      index,
      step,
    );
    if (ids) reorderPrompts.mutate(ids);
  };

  // The card leaves the list at once; success is reported once the deletion is saved, and a
  // failed deletion brings the card back.
  const remove = (prompt: StoredPrompt) => {
    deletePrompt.mutateAsync(prompt.id).then(
      () => toast.success(`Deleted prompt: ${prompt.name}`),
      () => toast.error(`Failed to delete prompt: ${prompt.name}`),
    );
  };

  return (
    <div>
      <div className="mb-6 flex items-center justify-between">
        <h1 className="text-3xl font-bold">Prompts</h1>
        <Button onClick={openNew}>
          <PlusIcon /> Add Prompt
        </Button>
      </div>

      {problem ? (
        <UnreadablePromptsNotice problem={problem} onStartNewList={() => startNewList.mutateAsync()} isStarting={startNewList.isPending} />
      ) : prompts.length === 0 ? (
        <div className="flex max-w-xl flex-col items-center gap-2 rounded-xl border border-dashed border-border p-10 text-center">
          <div className="text-lg font-semibold">No prompt</div>
          <p className="text-sm text-muted-foreground">You don't have any prompts yet.</p>
          <Button className="mt-2" onClick={openNew}>
            Create a prompt
          </Button>
        </div>
      ) : (
        <div ref={list} className="flex flex-col gap-2" style={{ paddingTop: rows.before, paddingBottom: rows.after }}>
          {prompts.slice(rows.start, rows.end).map((prompt, shown) => {
            const index = rows.start + shown;
            return (
              <div key={prompt.id} ref={(element) => rows.measure(index, element)}>
                <PromptCard
                  prompt={prompt}
                  shortcutNotRegistered={unregistered.has(prompt.id)}
                  onClick={openEdit}
                  onDelete={remove}
                  onMoveUp={() => move(index, -1)}
                  onMoveDown={() => move(index, 1)}
                  disableMoveUp={index === 0 || reorderPrompts.isPending}
                  disableMoveDown={index === prompts.length - 1 || reorderPrompts.isPending}
                />
              </div>
            );
          })}
        </div>
      )}

      <Dialog open={dialogOpen} onOpenChange={onOpenChange}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>{editing ? "Edit Prompt" : "Create a new Prompt"}</DialogTitle>
            <DialogDescription>{editing ? "Update your existing prompt." : "Create a new prompt to modify text everywhere."}</DialogDescription>
          </DialogHeader>
          <DialogBody className="-mx-1 px-1">
            <PromptEditor prompt={editing} onCreate={() => onOpenChange(false)} />
          </DialogBody>
        </DialogContent>
      </Dialog>
    </div>
  );
}
