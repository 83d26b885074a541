// Client of the native clipboard text service.
import { invoke } from "../ipc";

export function writeText(text: string): Promise<void> {
  return invoke("plugin:clipboard-manager|write_text", { text });
}
