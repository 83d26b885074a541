// Client of the native process service.
import { invoke } from "../ipc";

export function exit(code: number): Promise<void> {
  return invoke("plugin:process|exit", { code });
}

export function relaunch(): Promise<void> {
  return invoke("plugin:process|restart");
}
