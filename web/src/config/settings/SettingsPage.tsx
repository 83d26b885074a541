// The program's switches and stores in five cards. Reading other applications' selections needs
// no permission on this desktop, so there is no card to grant one.
import { useSettings } from "../../shared/settings";
import { PendingUpdateDialog } from "../updates/UpdateDialog";
import { useUpdater } from "../updates/useUpdater";
import { ApiConfigurationCard } from "./ApiConfigurationCard";
import { DangerZoneCard } from "./DangerZoneCard";
import { ShortcutsCard } from "./ShortcutsCard";
import { SupportCard } from "./SupportCard";
import { SystemCard } from "./SystemCard";

export function SettingsPage() {
  const preferences = useSettings();
  const updater = useUpdater();

  return (
    <div className="pb-8">
      <h1 className="mb-6 text-3xl font-bold">Settings</h1>
      <PendingUpdateDialog updater={updater} />

      <div className="flex flex-col gap-6">
        <SystemCard preferences={preferences} updater={updater} />
        <ShortcutsCard />
        <ApiConfigurationCard preferences={preferences} />
        <SupportCard />
        <DangerZoneCard />
      </div>
    </div>
  );
}
