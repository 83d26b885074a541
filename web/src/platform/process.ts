// Client of the native process service.
import { invoke } from "../ipc";

export function relaunch(): Promise<void> {
  return invoke("plugin:process|restart");
}

export function exit(code = 0): Promise<void> {
  return invoke("plugin:process|exit", { code });
}
