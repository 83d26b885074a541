// Client of the native JSON store service. A loaded store is addressed by the resource id that
// "load" answers; every page and the native side share one in-memory store per file.
import { invoke } from "../ipc";

export type StoreDefaults = Record<string, unknown>;

// Why the store's file could not be used when the store was created, and where the unreadable
// file was kept (null when it could not be moved aside).
export interface StoreLoadProblem {
  message: string;
  keptAs: string | null;
}

export class Store {
  constructor(readonly rid: number) {}

  // Opens `path` (a plain file name in the data folder); `defaults` apply only when this is
  // the first opening of that file in the application.
  static async load(path: string, defaults: StoreDefaults = {}): Promise<Store> {
    const rid = await invoke<number>("plugin:store|load", { path, options: { defaults } });
    return new Store(rid);
  }

  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>("plugin:store|get", { rid: this.rid, key });
    return exists ? value : undefined;
  }

  set(key: string, value: unknown): Promise<void> {
    return invoke("plugin:store|set", { rid: this.rid, key, value });
  }

  has(key: string): Promise<boolean> {
    return invoke("plugin:store|has", { rid: this.rid, key });
  }

  // Tells whether the key was there.
  delete(key: string): Promise<boolean> {
    return invoke("plugin:store|delete", { rid: this.rid, key });
  }

  entries<T = unknown>(): Promise<[string, T][]> {
    return invoke("plugin:store|entries", { rid: this.rid });
  }

  keys(): Promise<string[]> {
    return invoke("plugin:store|keys", { rid: this.rid });
  }

  // Null unless the file could not be used; the problem stands until the store is written.
  loadProblem(): Promise<StoreLoadProblem | null> {
    return invoke("plugin:store|load_problem", { rid: this.rid });
  }

  // Writes the file now instead of after the service's short delay.
  save(): Promise<void> {
    return invoke("plugin:store|save", { rid: this.rid });
  }
}
