// Client of the native credential store: entries addressed by service and user.
import { invoke } from "../ipc";

// The stored secret, or null when there is no entry.
export function getPassword(service: string, user: string): Promise<string | null> {
  return invoke("plugin:keyring|get_password", { service, user });
}

export function setPassword(service: string, user: string, password: string): Promise<void> {
  return invoke("plugin:keyring|set_password", { service, user, password });
}

// Fails when there is no entry.
export function deletePassword(service: string, user: string): Promise<void> {
  return invoke("plugin:keyring|delete_password", { service, user });
}
