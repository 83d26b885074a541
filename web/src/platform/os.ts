// Client of the native operating-system information service.
import { invoke } from "../ipc";

// "linux", "windows", "macos", ...
export function platform(): Promise<string> {
  return invoke("plugin:os|platform");
}
