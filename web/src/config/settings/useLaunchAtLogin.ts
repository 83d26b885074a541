import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { disable, enable, isEnabled } from "../../platform/autostart";
import { queryKeys } from "../../shared/queryClient";

// Whether the program starts when the user logs in.
export function useLaunchAtLogin() {
  const queryClient = useQueryClient();
  const query = useQuery({ queryKey: queryKeys.autostart, queryFn: isEnabled });
  const onSuccess = () => queryClient.invalidateQueries({ queryKey: queryKeys.autostart });
  const enabling = useMutation({ mutationFn: enable, onSuccess });
  const disabling = useMutation({ mutationFn: disable, onSuccess });
  return {
    isEnabled: query.data ?? false,
    isLoading: query.isLoading,
    enable: () => enabling.mutate(),
    disable: () => disabling.mutate(),
    isEnabling: enabling.isPending,
    isDisabling: disabling.isPending,
  };
}
