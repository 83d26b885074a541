// The accessibility permission that reading other applications' selections needs.
import { requestAccessibilityPermission } from "../../platform/permissions";
import { Button } from "../../shared/ui/Button";
import { useAccessibilityPermission } from "../prompts/useAccessibilityPermission";
import { CheckCircleIcon, LockIcon, WarningIcon } from "../ui/icons";
import { IconItem, SettingsCard, Waiting } from "./parts";

export function PermissionsCard() {
  const { hasAccessibilityPermission, isLoading } = useAccessibilityPermission();
  const granted = hasAccessibilityPermission === true;

  return (
    <SettingsCard title="Permissions" description="Manage app permissions for enhanced functionality">
      {isLoading ? (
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
              onClick={() => void requestAccessibilityPermission().catch((error) => console.error("Failed to request accessibility permission:", error))}
            >
              <LockIcon />
              Grant Permission
            </Button>
          ) : null}
        </IconItem>
      )}
    </SettingsCard>
  );
}
