// Client of the native accessibility-permission service. Reading the selection needs no
// permission on this desktop, so the check answers true there.
import { invoke } from "../ipc";

export function checkAccessibilityPermission(): Promise<boolean> {
  return invoke("plugin:macos-permissions|check_accessibility_permission");
}
