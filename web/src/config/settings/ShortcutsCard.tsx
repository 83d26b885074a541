// The universal prompt window shortcut.
import { useGlobalShortcut } from "../../shared/globalShortcut";
import { useShortcutHolders } from "../shortcut/holders";
import { ShortcutRecorder } from "../shortcut/ShortcutRecorder";
import { Label } from "../ui/fields";
import { Failure, SettingsCard } from "./parts";

export function ShortcutsCard() {
  const { shortcut, isLoading, updateShortcut } = useGlobalShortcut();
  const holderOf = useShortcutHolders("universal");

  const changeShortcut = (recorded: string | null) => {
    updateShortcut.mutate(recorded !== null && recorded.trim() !== "" ? recorded : null);
  };

  return (
    <SettingsCard title="Shortcuts" description="Configure global keyboard shortcuts for Marrowquill">
      <div className="flex max-w-md flex-col gap-2">
        <Label htmlFor="universal-shortcut">Universal Prompt Window Shortcut</Label>
        <ShortcutRecorder id="universal-shortcut" value={shortcut} onChange={changeShortcut} placeholder={isLoading ? "Loading shortcut..." : "Click to set shortcut"} holderOf={holderOf} />
        <p className="text-sm text-muted-foreground">Use a modifier combination like Ctrl+Shift+Space. Clear the field to disable the shortcut.</p>
        {updateShortcut.isPending ? <p className="text-sm text-muted-foreground">Saving shortcut...</p> : null}
        {updateShortcut.isError ? <Failure>Failed to update shortcut. Please try again.</Failure> : null}
      </div>
    </SettingsCard>
  );
}
