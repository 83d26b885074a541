// Client of the native opener: addresses open in the user's browser or mail program. The
// native side opens only the addresses config/permissions/opener.json allows.
import { invoke } from "../ipc";

export function openUrl(url: string): Promise<void> {
  return invoke("plugin:opener|open_url", { url });
}
