// Client of the native launch-at-login service (granted to the configuration window only).
import { invoke } from "../ipc";

export function isEnabled(): Promise<boolean> {
  return invoke("plugin:autostart|is_enabled");
}

export function enable(): Promise<void> {
  return invoke("plugin:autostart|enable");
}

export function disable(): Promise<void> {
  return invoke("plugin:autostart|disable");
}
