// Client of the native operating-system information service.
import { invoke } from "../ipc";

// "linux", "windows", "macos", ...
export function platform(): Promise<string> {
  return invoke("plugin:os|platform");
}

export function osType(): Promise<string> {
  return invoke("plugin:os|os_type");
}

export function arch(): Promise<string> {
  return invoke("plugin:os|arch");
}

export function version(): Promise<string> {
  return invoke("plugin:os|version");
}

// A BCP-47 tag, or null when the system names none.
export function locale(): Promise<string | null> {
  return invoke("plugin:os|locale");
}
