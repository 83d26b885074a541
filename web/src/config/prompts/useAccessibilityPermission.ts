import { useQuery } from "@tanstack/react-query";
import { checkAccessibilityPermission } from "../../platform/permissions";
import { queryKeys } from "../../shared/queryClient";

// Read again every second while a component that uses it is shown, so a permission granted in
// the system's settings shows up without a reload.
export function useAccessibilityPermission() {
  const query = useQuery({
    queryKey: queryKeys.accessibilityPermission,
    queryFn: checkAccessibilityPermission,
    refetchInterval: 1000,
  });
  return { hasAccessibilityPermission: query.data, isLoading: query.isLoading };
}
