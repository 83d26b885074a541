// Clearing all the program's data, after a confirmation.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { toast } from "sonner";
import { Button } from "../../shared/ui/Button";
import { BusyLabel } from "../ui/BusyLabel";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../ui/Dialog";
import { CheckCircleIcon, TrashIcon, WarningIcon } from "../ui/icons";
import { clearAllAppData } from "./clearAllAppData";
import { IconItem, SettingsCard } from "./parts";

// How long the success toast of clearing shows before the page starts again.
const RELOAD_DELAY_MS = 1000;

// The page reload after clearing; tests put a recorder in its place.
export const pageReload = { reload: () => window.location.reload() };

export function DangerZoneCard() {
  const queryClient = useQueryClient();
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [clearing, setClearing] = useState(false);

  const clearAll = async () => {
    setClearing(true);
    try {
      await clearAllAppData();
      toast.success("All app data cleared successfully");
      setConfirmOpen(false);
      setTimeout(() => pageReload.reload(), RELOAD_DELAY_MS);
    } catch (error) {
      console.error("Failed to clear app data:", error);
      toast.error("Failed to clear app data");
      // Show what is left.
      void queryClient.invalidateQueries();
    } finally {
      setClearing(false);
    }
  };

  return (
    <>
      <SettingsCard title="Danger Zone" description="Irreversible actions that will permanently delete your data" danger>
        <IconItem
          icon={WarningIcon}
          iconClassName="text-destructive"
          title="Clear All App Data"
          description="This will permanently delete all prompts, settings, shortcuts, and your API key. This action cannot be undone."
        >
          <Button variant="destructive" className="w-fit" onClick={() => setConfirmOpen(true)}>
            <TrashIcon />
            Clear All Data
          </Button>
        </IconItem>
      </SettingsCard>

      <Dialog open={confirmOpen} onOpenChange={(open) => !clearing && setConfirmOpen(open)}>
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Clear All App Data?</DialogTitle>
            <DialogDescription>This will permanently delete:</DialogDescription>
          </DialogHeader>
          <ul className="flex flex-col gap-2 text-sm">
            {["All prompts and their shortcuts", "Your OpenAI API key", "All settings and preferences"].map((line) => (
              <li key={line} className="flex items-center gap-2">
                <CheckCircleIcon className="size-4 text-destructive" />
                {line}
              </li>
            ))}
          </ul>
          <div className="rounded-md border border-destructive/50 bg-destructive/10 p-3 text-sm font-medium text-destructive">⚠️ This action cannot be undone!</div>
          <DialogFooter>
            <Button variant="outline" disabled={clearing} onClick={() => setConfirmOpen(false)}>
              Cancel
            </Button>
            <Button variant="destructive" disabled={clearing} onClick={() => void clearAll()}>
              <BusyLabel busy={clearing} busyText="Clearing...">
                Yes, Clear All Data
              </BusyLabel>
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </>
  );
}
