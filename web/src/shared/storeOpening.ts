import { Store, type StoreDefaults } from "../platform/store";

interface StoreHolder {
  store: Store | null;
  initPromise: Promise<Store> | null;
}

// Opens a module's store once: callers share the cached handle or the opening under way.
// A failed opening stays in `initPromise` (later calls fail the same way) unless
// `forgetFailure` is set, in which case the next call tries again.
export function openStoreOnce(
  holder: StoreHolder,
  path: string,
  defaults: StoreDefaults,
  forgetFailure = false,
): Promise<Store> {
  if (holder.store) return Promise.resolve(holder.store);
  if (holder.initPromise) return holder.initPromise;
  const opening = Store.load(path, defaults).then(
    (store) => {
      holder.store = store;
      holder.initPromise = null;
      return store;
    },
    (error: unknown) => {
      if (forgetFailure) holder.initPromise = null;
      throw error;
    },
  );
  holder.initPromise = opening;
  return opening;
}
