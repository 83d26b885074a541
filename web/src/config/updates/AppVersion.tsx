// The running version in the sidebar, with a badge while the beta channel is chosen.
import { useQuery } from "@tanstack/react-query";
import { getVersion } from "../../platform/app";
import { queryKeys } from "../../shared/queryClient";
import { useSettings } from "../../shared/settings";

export function AppVersion() {
  const { data: version } = useQuery({
    queryKey: queryKeys.appVersion,
    queryFn: getVersion,
    staleTime: Infinity,
    gcTime: Infinity,
  });
  const { settings } = useSettings();
  return (
    <div className="flex items-center justify-center gap-2 text-xs text-muted-foreground">
      <span>v{version ?? ""}</span>
      {settings.BETA_CHANNEL_ENABLED ? (
        <span className="rounded border border-amber-300 bg-amber-100 px-1.5 py-0.5 text-[10px] font-semibold text-amber-700">BETA</span>
      ) : null}
    </div>
  );
}
