// Appearance, launch at login, updates and the update channel.
import { toast } from "sonner";
import { errorText } from "../../shared/errorText";
import type { useSettings } from "../../shared/settings";
import { useTheme, type Theme } from "../../shared/theme";
import { Button } from "../../shared/ui/Button";
import { Switch } from "../../shared/ui/Switch";
import { BusyLabel } from "../ui/BusyLabel";
import { channelOf, restartSoon, type useUpdater } from "../updates/useUpdater";
import { Failure, PreferenceSwitch, Row, SettingsCard } from "./parts";
import { useLaunchAtLogin } from "./useLaunchAtLogin";

const THEMES: { value: Theme; label: string }[] = [
  { value: "system", label: "System" },
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
];

interface SystemCardProps {
  // Shared with the streaming switch: one save at a time, and its failure shows under both.
  preferences: ReturnType<typeof useSettings>;
  updater: ReturnType<typeof useUpdater>;
}

export function SystemCard({ preferences: { settings, isLoading: isLoadingSettings, updateSetting }, updater }: SystemCardProps) {
  const { theme, setTheme } = useTheme();
  const launchAtLogin = useLaunchAtLogin();

  const changeChannel = async (beta: boolean) => {
    const channel = channelOf(beta);
    try {
      await updateSetting.mutateAsync({ key: "BETA_CHANNEL_ENABLED", value: beta });
    } catch (error) {
      console.error("Failed to update channel preference:", error);
      toast.error("Failed to update channel preference. Please try again.");
      return;
    }
    toast.info(beta ? "Beta channel enabled. Checking for the latest beta release…" : "Switched to stable channel. Checking for the latest stable release…");
    const outcome = await updater.checkForUpdatesOutcome({ silent: true, forceAllowDowngrades: true, channelOverride: channel, skipDialog: true });
    if (outcome.status === "failed") {
      toast.error(`Failed to check for the latest ${channel} release. You can try again via 'Check for Updates'.`);
      return;
    }
    if (outcome.status === "none") {
      toast.success(`You're already on the latest ${channel} version.`);
      return;
    }
    const { update } = outcome;
    toast.info(`Installing ${update.version} from the ${channel} channel…`);
    try {
      await update.downloadAndInstall((event) => {
        if (event.event === "Started") console.log(`Channel switch update: started downloading ${event.data?.contentLength} bytes`);
        else if (event.event === "Finished") console.log("Channel switch update: download finished");
      });
      toast.success("Channel synced. Restarting…");
      restartSoon();
    } catch (error) {
      console.error("Channel switch install failed:", error);
      toast.error("Failed to install the channel update. You can try again via 'Check for Updates'.");
    }
  };

  return (
    <SettingsCard title="System" description="Configure system behavior and preferences">
      <div className="flex flex-col gap-2">
        <Row title="Appearance" help="Choose Light, Dark, or sync with your system preference.">
          <div className="flex gap-2">
            {THEMES.map(({ value, label }) => (
              <Button
                key={value}
                size="sm"
                variant={theme === value ? "default" : "outline"}
                disabled={theme === value || setTheme.isPending}
                // The chosen theme cannot be chosen again, but it is drawn as chosen, not greyed out.
                className={theme === value ? "disabled:opacity-100" : undefined}
                aria-pressed={theme === value}
                onClick={() => setTheme.mutate(value)}
              >
                {label}
              </Button>
            ))}
          </div>
        </Row>
        {setTheme.isPending ? <p className="text-sm text-muted-foreground">Saving…</p> : null}
        {setTheme.error ? <Failure>{errorText(setTheme.error)}</Failure> : null}
      </div>

      <Row title="Launch at Login" htmlFor="launch-at-login" help="Automatically start the application when you log in">
        <Switch
          id="launch-at-login"
          checked={launchAtLogin.isEnabled}
          disabled={launchAtLogin.isLoading || launchAtLogin.isEnabling || launchAtLogin.isDisabling}
          onCheckedChange={(on) => (on ? launchAtLogin.enable() : launchAtLogin.disable())}
        />
      </Row>

      <hr className="border-border" />
      <Row title="Software Updates" help="Check for and install the latest version of Marrowquill">
        <Button variant="outline" disabled={updater.isChecking || updater.isInstalling} onClick={() => void updater.checkForUpdates()}>
          <BusyLabel busy={updater.isChecking} busyText="Checking...">
            Check for Updates
          </BusyLabel>
        </Button>
      </Row>

      <hr className="border-border" />
      <PreferenceSwitch
        id="beta-channel-enabled"
        title="Update Channel"
        help={
          settings.BETA_CHANNEL_ENABLED ? (
            <>
              <span className="block">You're on the beta channel. You'll receive beta releases with experimental features.</span>
              <span className="block text-amber-600 dark:text-amber-400">⚠️ Beta releases may be unstable. Use at your own risk.</span>
            </>
          ) : (
            "Switch to the beta channel to receive early access to new features. The app will update automatically when you change channels."
          )
        }
        ariaLabel="Toggle beta channel"
        checked={settings.BETA_CHANNEL_ENABLED}
        onCheckedChange={(on) => void changeChannel(on)}
        busy={isLoadingSettings || updateSetting.isPending}
        saving={updateSetting.isPending}
        failure={updateSetting.isError ? "Failed to update channel preference. Please try again." : null}
      />
    </SettingsCard>
  );
}
