// The program's switches and stores in six cards, and the confirmation that clears all data.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useState, type ComponentType, type ReactNode } from "react";
import { toast } from "sonner";
import { requestAccessibilityPermission } from "../../platform/permissions";
import { API_KEY_TOASTS, useApiKey } from "../../shared/apiKey";
import { errorText } from "../../shared/errorText";
import { useKeepPageWhile } from "../../shared/keepPage";
import { useGlobalShortcut } from "../../shared/globalShortcut";
import { useSettings } from "../../shared/settings";
import { useTheme, type Theme } from "../../shared/theme";
import { Button } from "../../shared/ui/Button";
import { cn } from "../../shared/ui/cn";
import type { IconProps } from "../../shared/ui/icons";
import { Spinner } from "../../shared/ui/Spinner";
import { Switch } from "../../shared/ui/Switch";
import { SUPPORT_CONTACT } from "../links";
import { useAccessibilityPermission } from "../prompts/useAccessibilityPermission";
import { ShortcutRecorder } from "../shortcut/ShortcutRecorder";
import { ApiKeyReadError } from "../ui/ApiKeyReadError";
import { BusyLabel } from "../ui/BusyLabel";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "../ui/Card";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../ui/Dialog";
import { ExternalLink } from "../ui/ExternalLink";
import { Input, Label } from "../ui/fields";
import { CheckCircleIcon, LockIcon, MailIcon, TrashIcon, WarningIcon } from "../ui/icons";
import { PendingUpdateDialog } from "../updates/UpdateDialog";
import { restartSoon, useUpdater, type UpdateChannel } from "../updates/useUpdater";
import { clearAllAppData } from "./clearAllAppData";
import { useLaunchAtLogin } from "./useLaunchAtLogin";

// How long the success toast of clearing shows before the page starts again.
const RELOAD_DELAY_MS = 1000;

// The page reload after clearing; tests put a recorder in its place.
export const pageReload = { reload: () => window.location.reload() };

function SettingsCard({ title, description, danger = false, children }: { title: string; description: string; danger?: boolean; children: ReactNode }) {
  return (
    <Card className={cn(danger && "border-destructive/50")}>
      <CardHeader>
        <CardTitle className={cn(danger && "text-destructive")}>{title}</CardTitle>
        <CardDescription>{description}</CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">{children}</CardContent>
    </Card>
  );
}

function Row({ title, htmlFor, help, children }: { title: string; htmlFor?: string; help: ReactNode; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-6">
      <div className="flex flex-col gap-1">
        {htmlFor ? <Label htmlFor={htmlFor}>{title}</Label> : <div className="text-sm font-medium">{title}</div>}
        <div className="text-sm text-muted-foreground">{help}</div>
      </div>
      <div className="shrink-0">{children}</div>
    </div>
  );
}

// An item with a leading icon: a title, what it means, and what the user can do about it.
interface IconItemProps {
  icon: ComponentType<IconProps>;
  iconClassName?: string;
  title: string;
  description: ReactNode;
  children?: ReactNode;
}

function IconItem({ icon: Icon, iconClassName, title, description, children }: IconItemProps) {
  return (
    <div className="flex items-start gap-3">
      <Icon className={cn("mt-0.5 size-5 shrink-0", iconClassName)} />
      <div className="flex flex-col gap-2">
        <div className="text-sm font-medium">{title}</div>
        <p className="text-sm text-muted-foreground">{description}</p>
        {children}
      </div>
    </div>
  );
}

function Waiting({ children }: { children: ReactNode }) {
  return (
    <div className="flex items-center gap-2 text-sm text-muted-foreground">
      <Spinner />
      {children}
    </div>
  );
}

function Failure({ children }: { children: ReactNode }) {
  return <p className="text-sm text-destructive">{children}</p>;
}

interface PreferenceSwitchProps {
  id: string;
  title: string;
  help: ReactNode;
  ariaLabel: string;
  checked: boolean;
  onCheckedChange: (on: boolean) => void;
  // The settings are loading or a change is being saved.
  busy: boolean;
  saving: boolean;
  failure: string | null;
}

// A switch kept in the settings store, with the failure and progress of its last change.
function PreferenceSwitch({ id, title, help, ariaLabel, checked, onCheckedChange, busy, saving, failure }: PreferenceSwitchProps) {
  return (
    <div className="flex flex-col gap-2">
      <Row title={title} htmlFor={id} help={help}>
        <Switch id={id} aria-label={ariaLabel} checked={checked} disabled={busy} onCheckedChange={onCheckedChange} />
      </Row>
      {failure ? <Failure>{failure}</Failure> : null}
      {saving ? <p className="text-sm text-muted-foreground">Saving preference…</p> : null}
    </div>
  );
}

const THEMES: { value: Theme; label: string }[] = [
  { value: "system", label: "System" },
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
];

export function SettingsPage() {
  const queryClient = useQueryClient();
  const { theme, setTheme } = useTheme();
  const launchAtLogin = useLaunchAtLogin();
  const { settings, isLoading: isLoadingSettings, updateSetting } = useSettings();
  const { shortcut, isLoading: isLoadingShortcut, updateShortcut } = useGlobalShortcut();
  const { apiKey, error: apiKeyError, isLoading: isLoadingKey, saveApiKey, isSavingApiKey, deleteApiKey, isDeletingApiKey } = useApiKey({
    provider: "openai",
  });
  const { hasAccessibilityPermission, isLoading: isLoadingPermission } = useAccessibilityPermission();
  const updater = useUpdater();

  const [keyText, setKeyText] = useState<Record<string, string>>({ openai: "" });
  const [confirmOpen, setConfirmOpen] = useState(false);
  useKeepPageWhile(keyText.openai !== (apiKey ?? ""));
  const [clearing, setClearing] = useState(false);

  useEffect(() => {
    if (apiKey) setKeyText((texts) => ({ ...texts, openai: apiKey }));
  }, [apiKey]);

  const settingsBusy = isLoadingSettings || updateSetting.isPending;

  const changeChannel = async (beta: boolean) => {
    const channel: UpdateChannel = beta ? "beta" : "stable";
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

  const changeShortcut = (recorded: string | null) => {
    updateShortcut.mutate(recorded !== null && recorded.trim() !== "" ? recorded : null);
  };

  const saveKey = () => {
    toast.promise(saveApiKey(keyText.openai), API_KEY_TOASTS.save);
  };
  const deleteKey = () => {
    toast.promise(deleteApiKey(), API_KEY_TOASTS.delete);
  };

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

  const granted = hasAccessibilityPermission === true;
  const streamingError = updateSetting.error ? errorText(updateSetting.error) || "Failed to update streaming preference. Please try again." : null;

  return (
    <div className="pb-8">
      <h1 className="mb-6 text-3xl font-bold">Settings</h1>
      <PendingUpdateDialog updater={updater} />

      <div className="flex flex-col gap-6">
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
            busy={settingsBusy}
            saving={updateSetting.isPending}
            failure={updateSetting.isError ? "Failed to update channel preference. Please try again." : null}
          />
        </SettingsCard>

        <SettingsCard title="Shortcuts" description="Configure global keyboard shortcuts for Marrowquill">
          <div className="flex max-w-md flex-col gap-2">
            <Label htmlFor="universal-shortcut">Universal Prompt Window Shortcut</Label>
            <ShortcutRecorder
              id="universal-shortcut"
              value={shortcut}
              onChange={changeShortcut}
              placeholder={isLoadingShortcut ? "Loading shortcut..." : "Click to set shortcut"}
            />
            <p className="text-sm text-muted-foreground">Use a modifier combination like Cmd+Shift+Space. Clear the field to disable the shortcut.</p>
            {updateShortcut.isPending ? <p className="text-sm text-muted-foreground">Saving shortcut...</p> : null}
            {updateShortcut.isError ? <Failure>Failed to update shortcut. Please try again.</Failure> : null}
          </div>
        </SettingsCard>

        <SettingsCard title="API Configuration" description="Manage your API keys securely">
          {isLoadingKey ? <Waiting>Loading...</Waiting> : null}
          {apiKeyError ? <ApiKeyReadError error={apiKeyError} /> : null}
          <div className="flex flex-col gap-2">
            <Label htmlFor="openai-api-key">OpenAI API Key</Label>
            <Input
              id="openai-api-key"
              type="password"
              className="max-w-md"
              placeholder="sk-..."
              disabled={isLoadingKey}
              value={keyText.openai}
              onChange={(e) => setKeyText((texts) => ({ ...texts, openai: e.target.value }))}
            />
            <p className="text-sm text-muted-foreground">Your API key is encrypted and stored securely</p>
            <div className="flex gap-2">
              <Button disabled={isSavingApiKey || keyText.openai === ""} onClick={saveKey}>
                {isSavingApiKey ? "Saving..." : "Save API Key"}
              </Button>
              <Button variant="destructive" disabled={isDeletingApiKey} onClick={deleteKey}>
                {isDeletingApiKey ? "Deleting..." : "Delete API Key"}
              </Button>
            </div>
          </div>

          <hr className="border-border" />
          <PreferenceSwitch
            id="openai-streaming-enabled"
            title="Streaming responses"
            help="Stream partial results when available. Disable this if you prefer to wait for the full response or your account/API key does not support streaming (this can happen, for example, if your organization is not verified)."
            ariaLabel="Toggle OpenAI streaming responses"
            checked={settings.OPENAI_STREAMING_ENABLED}
            onCheckedChange={(on) => updateSetting.mutate({ key: "OPENAI_STREAMING_ENABLED", value: on })}
            busy={settingsBusy}
            saving={updateSetting.isPending}
            failure={streamingError}
          />
        </SettingsCard>

        <SettingsCard title="Permissions" description="Manage app permissions for enhanced functionality">
          {isLoadingPermission ? (
            <Waiting>Checking accessibility permission...</Waiting>
          ) : (
            <IconItem
              icon={granted ? CheckCircleIcon : WarningIcon}
              iconClassName={granted ? "text-green-600" : "text-amber-500"}
              title="Accessibility Permission"
              description={
                granted
                  ? "Permission granted! Marrowquill can now read selected text from any application."
                  : "Required to read selected text from other applications. This allows Marrowquill to work with your text selections."
              }
            >
              {!granted ? (
                <Button
                  variant="outline"
                  className="w-fit"
                  onClick={() =>
                    void requestAccessibilityPermission().catch((error) => console.error("Failed to request accessibility permission:", error))
                  }
                >
                  <LockIcon />
                  Grant Permission
                </Button>
              ) : null}
            </IconItem>
          )}
        </SettingsCard>

        <SettingsCard title="Help & Support" description="Get help using Marrowquill or reach out to the developer">
          <IconItem icon={MailIcon} title="Contact Support" description={SUPPORT_CONTACT.text}>
            <ExternalLink
              href={`mailto:${SUPPORT_CONTACT.email}`}
              className="inline-flex h-9 w-fit items-center gap-2 rounded-md border border-border bg-background px-4 text-sm font-medium hover:bg-accent hover:text-accent-foreground"
            >
              <MailIcon />
              Email {SUPPORT_CONTACT.email}
            </ExternalLink>
          </IconItem>
        </SettingsCard>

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
      </div>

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
    </div>
  );
}
