// Client of the native process service.
import { invoke } from "../ipc";

export function relaunch(): Promise<void> {
  return invoke("plugin:process|restart");
}
