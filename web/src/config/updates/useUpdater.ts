// Checking for a new release and installing it, as one instance per component that uses it.
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { relaunch } from "../../platform/process";
import { check, type Update } from "../../platform/updater";
import { errorText } from "../../shared/errorText";
import { useSettings } from "../../shared/settings";

export type UpdateChannel = "beta" | "stable";

interface CheckOptions {
  // No toast.
  silent?: boolean;
  // Let the updater offer a release older than the running one.
  forceAllowDowngrades?: boolean;
  // The channel to ask for instead of the setting.
  channelOverride?: UpdateChannel;
  // Keep the dialog closed when a release is found.
  skipDialog?: boolean;
}

// What a check came to; callers that must tell a failure from "no release" use this form.
type CheckOutcome = { status: "found"; update: Update } | { status: "none" } | { status: "failed"; error: unknown };

// Time between a successful installation and the restart, so the user sees the toast.
const RESTART_DELAY_MS = 1000;

export function channelOf(betaEnabled: boolean): UpdateChannel {
  return betaEnabled ? "beta" : "stable";
}

export function restartSoon(): void {
  setTimeout(() => {
    relaunch().catch((error) => {
      console.error("Failed to restart:", error);
      toast.error("The update is installed, but restarting failed. Please restart Marrowquill.");
    });
  }, RESTART_DELAY_MS);
}

export type Updater = ReturnType<typeof useUpdater>;

export function useUpdater() {
  const { settings } = useSettings();
  const [isChecking, setIsChecking] = useState(false);
  const [isInstalling, setIsInstalling] = useState(false);
  const [update, setUpdate] = useState<Update | null>(null);
  const [showDialog, setShowDialog] = useState(false);
  const [downloaded, setDownloaded] = useState(0);
  const [contentLength, setContentLength] = useState(0);
  // Why the last installation failed, until the next one starts.
  const [installError, setInstallError] = useState<string | null>(null);

  const channelRef = useRef<UpdateChannel>(channelOf(settings.BETA_CHANNEL_ENABLED));
  channelRef.current = channelOf(settings.BETA_CHANNEL_ENABLED);
  const updateRef = useRef<Update | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const checkForUpdatesOutcome = useCallback(async (options: CheckOptions = {}): Promise<CheckOutcome> => {
    const { silent = false, forceAllowDowngrades = false, channelOverride, skipDialog = false } = options;
    setIsChecking(true);
    try {
      const found = await check({
        allowDowngrades: forceAllowDowngrades,
        headers: { "X-Channel": channelOverride ?? channelRef.current },
      });
      if (found) {
        console.log(`Found update ${found.version} from ${found.date} with notes ${found.body}`);
        updateRef.current = found;
        setUpdate(found);
        if (!skipDialog) setShowDialog(true);
        if (!silent) toast.success(`Update ${found.version} available!`);
        return { status: "found", update: found };
      }
      if (!silent) toast.info("You're already running the latest version!");
      console.log("No updates available");
      return { status: "none" };
    } catch (error) {
      console.error("Failed to check for updates:", error);
      if (!silent) toast.error("Failed to check for updates. Please try again later.");
      return { status: "failed", error };
    } finally {
      if (mounted.current) setIsChecking(false);
    }
  }, []);

  // The release found, or null when there is none or the check failed.
  const checkForUpdates = useCallback(
    async (options: CheckOptions = {}): Promise<Update | null> => {
      const outcome = await checkForUpdatesOutcome(options);
      return outcome.status === "found" ? outcome.update : null;
    },
    [checkForUpdatesOutcome],
  );

  const installUpdate = useCallback(async (): Promise<void> => {
    const pending = updateRef.current;
    // A copy whose updates come from elsewhere is never replaced from here.
    if (!pending || pending.updatesFrom) return;
    setIsInstalling(true);
    setInstallError(null);
    setDownloaded(0);
    setContentLength(0);
    try {
      await pending.downloadAndInstall((event) => {
        switch (event.event) {
          case "Started":
            setDownloaded(0);
            setContentLength(event.data?.contentLength ?? 0);
            console.log(`Started downloading ${event.data?.contentLength} bytes`);
            break;
          case "Progress":
            setDownloaded((d) => d + (event.data?.chunkLength ?? 0));
            break;
          case "Finished":
            console.log("Download finished");
            break;
        }
      });
      // Only now is the package verified and in place.
      toast.success("Update installed! Restarting...");
      console.log("Update installed, relaunching...");
      restartSoon();
    } catch (error) {
      console.error("Failed to install update:", error);
      // The updater says why (signature, size, not a program for this machine...): one text
      // for every cause would leave the user guessing whether trying again can help.
      const reason = errorText(error);
      toast.error(`Failed to install update: ${reason}`);
      setInstallError(reason);
      setIsInstalling(false);
    }
  }, []);

  const dismissDialog = useCallback(() => setShowDialog(false), []);

  return {
    isChecking,
    isInstalling,
    update,
    showDialog,
    downloadProgress: downloaded,
    downloadTotal: contentLength,
    installError,
    checkForUpdates,
    checkForUpdatesOutcome,
    installUpdate,
    dismissDialog,
  };
}
