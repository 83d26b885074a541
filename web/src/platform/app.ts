// Client of the native application-information service.
import { invoke } from "../ipc";

// The configured version of the program.
export function getVersion(): Promise<string> {
  return invoke("plugin:app|version");
}
