// The configuration page: a loading screen, the onboarding card until a service key is stored,
// then the main layout with the sidebar and the prompts or settings page.
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { API_KEY_TOASTS, isKeyringLocked, useApiKey } from "../shared/apiKey";
import { queryKeys } from "../shared/queryClient";
import { useSettings } from "../shared/settings";
import { Spinner } from "../shared/ui/Spinner";
import { PromptsPage } from "./prompts/PromptsPage";
import { SettingsPage } from "./settings/SettingsPage";
import { DragStrip } from "./shell/DragStrip";
import { KeyringLockedScreen } from "./shell/KeyringLockedScreen";
import { OnboardingScreen } from "./shell/OnboardingScreen";
import { Sidebar, type Tab } from "./shell/Sidebar";
import { ToastHost } from "./ui/ToastHost";
import { PendingUpdateDialog } from "./updates/UpdateDialog";
import { useUpdater } from "./updates/useUpdater";

export function App() {
  const [tab, setTab] = useState<Tab>("prompts");
  // Each press of "Settings" mounts a fresh settings page, which reads everything again.
  const [settingsVisit, setSettingsVisit] = useState(0);
  const [onboardingKey, setOnboardingKey] = useState("");
  const updater = useUpdater();
  const { apiKey, error, isLoading: isLoadingKey, isSavingApiKey, saveApiKey } = useApiKey({ provider: "openai" });
  const { isLoading: isLoadingSettings } = useSettings();
  const queryClient = useQueryClient();

  useEffect(() => {
    setOnboardingKey(apiKey ?? "");
  }, [apiKey]);

  // One silent check once the settings (and so the update channel) are known.
  const checkedAtStart = useRef(false);
  const { checkForUpdates } = updater;
  useEffect(() => {
    if (isLoadingSettings || checkedAtStart.current) return;
    checkedAtStart.current = true;
    void checkForUpdates({ silent: true });
  }, [isLoadingSettings, checkForUpdates]);

  const saveOnboardingKey = () => {
    toast.promise(saveApiKey(onboardingKey), API_KEY_TOASTS.save);
  };

  let screen;
  if (isLoadingKey) {
    screen = (
      <div className="flex h-screen items-center justify-center gap-2 text-muted-foreground">
        <Spinner />
        <span>Loading...</span>
      </div>
    );
  } else if (isKeyringLocked(error)) {
    // Not a missing key: onboarding would only fail to save into the locked keyring.
    screen = (
      <KeyringLockedScreen error={error} onRetry={() => queryClient.invalidateQueries({ queryKey: queryKeys.apiKey("openai"), exact: true })} />
    );
  } else if (apiKey && apiKey.trim().length > 0) {
    screen = (
      <>
        <DragStrip />
        <PendingUpdateDialog updater={updater} />
        <div className="flex h-screen w-full">
          <Sidebar
            tab={tab}
            onPrompts={() => setTab("prompts")}
            onSettings={() => {
              setTab("settings");
              setSettingsVisit((n) => n + 1);
            }}
          />
          <main className="min-w-0 flex-1 overflow-y-auto">
            <div className="mx-auto max-w-5xl p-8 pt-16">{tab === "prompts" ? <PromptsPage /> : <SettingsPage key={settingsVisit} />}</div>
          </main>
        </div>
      </>
    );
  } else {
    screen = (
      <OnboardingScreen
        apiKey={onboardingKey}
        onApiKeyChange={setOnboardingKey}
        onSave={saveOnboardingKey}
        isSaving={isSavingApiKey}
        hasError={Boolean(error)}
      />
    );
  }

  return (
    <>
      {screen}
      <ToastHost />
    </>
  );
}
