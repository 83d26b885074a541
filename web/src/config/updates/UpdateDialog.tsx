// Offers a found release: its version, date and notes, and the download progress once the user
// chose to install it.
import type { Update } from "../../platform/updater";
import { Button } from "../../shared/ui/Button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../ui/Dialog";
import { ReleaseNotes } from "./ReleaseNotes";
import type { Updater } from "./useUpdater";

export interface UpdateDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  update: Pick<Update, "version" | "date" | "body" | "updatesFrom"> | null;
  onInstall: () => void;
  isInstalling: boolean;
  downloadProgress: number;
  downloadTotal: number;
  // Why the last installation failed, shown until the next one starts.
  installError?: string | null;
}

const MIB = 1024 * 1024;

function releaseDate(date: string | null | undefined): string | null {
  if (!date) return null;
  const parsed = new Date(date);
  return Number.isNaN(parsed.getTime()) ? null : parsed.toLocaleDateString();
}

export function UpdateDialog({
  open,
  onOpenChange,
  update,
  onInstall,
  isInstalling,
  downloadProgress,
  downloadTotal,
  installError,
}: UpdateDialogProps) {
  if (!update) return null;
  const percent = downloadTotal > 0 ? (downloadProgress / downloadTotal) * 100 : 0;
  const released = releaseDate(update.date);

  return (
    <Dialog open={open} onOpenChange={(next) => !next && onOpenChange(false)}>
      <DialogContent maxWidthClassName="max-w-[min(500px,calc(100%-4rem))]">
        <DialogHeader>
          <DialogTitle>Update Available</DialogTitle>
          <DialogDescription>
            Version {update.version} is now available {released ? `• Released ${released}` : null}
          </DialogDescription>
        </DialogHeader>

        {update.body ? (
          <div className="max-h-[300px] overflow-y-auto rounded-md bg-muted p-4 text-sm">
            <div className="mb-2 font-medium">Release Notes:</div>
            <div className="selectable space-y-2 text-muted-foreground">
              <ReleaseNotes markdown={update.body} />
            </div>
          </div>
        ) : null}

        {isInstalling ? (
          <div className="space-y-2">
            <div className="flex items-center justify-between text-sm">
              <span>Downloading...</span>
              <span>{Math.round(percent)}%</span>
            </div>
            <div className="h-2 w-full overflow-hidden rounded-full bg-secondary">
              <div
                role="progressbar"
                aria-valuenow={Math.round(percent)}
                aria-valuemin={0}
                aria-valuemax={100}
                className="h-full bg-primary transition-all duration-300"
                style={{ width: `${percent}%` }}
              />
            </div>
            {downloadTotal > 0 ? (
              <div className="text-center text-xs text-muted-foreground">
                {(downloadProgress / MIB).toFixed(2)} MB / {(downloadTotal / MIB).toFixed(2)} MB
              </div>
            ) : null}
          </div>
        ) : null}

        {installError && !isInstalling ? (
          <p role="alert" className="selectable rounded-md border border-destructive/50 bg-destructive/10 p-3 text-sm text-destructive">
            Failed to install update: {installError}
          </p>
        ) : null}

        {update.updatesFrom ? <p className="text-sm">{update.updatesFrom}</p> : null}

        <DialogFooter>
          {update.updatesFrom ? (
            <Button onClick={() => onOpenChange(false)}>OK</Button>
          ) : (
            <>
              <Button variant="outline" onClick={() => onOpenChange(false)} disabled={isInstalling}>
                Later
              </Button>
              <Button onClick={onInstall} disabled={isInstalling}>
                {isInstalling ? "Installing..." : "Install & Restart"}
              </Button>
            </>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

// The dialog shown from an updater's own state: the release it found and its download.
export function PendingUpdateDialog({ updater }: { updater: Updater }) {
  return (
    <UpdateDialog
      open={updater.showDialog}
      onOpenChange={updater.dismissDialog}
      update={updater.update}
      onInstall={updater.installUpdate}
      isInstalling={updater.isInstalling}
      downloadProgress={updater.downloadProgress}
      downloadTotal={updater.downloadTotal}
      installError={updater.installError}
    />
  );
}
