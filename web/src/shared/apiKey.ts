import { useMutation, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { deletePassword, getPassword, setPassword } from "../platform/keyring";
import { queryKeys } from "./queryClient";

// The credential entry of a provider's service key: service = provider id, this user.
export const CREDENTIAL_USER = "marrow_quill";

// Promise-toast texts of the pages that save and delete the key.
export const API_KEY_TOASTS = {
  save: {
    loading: "Saving API Key...",
    success: "Successfully saved API Key",
    error: "Something went wrong trying to save API Key.",
  },
  delete: {
    loading: "Deleting API Key...",
    success: "Successfully deleted API Key",
    error: "Something went wrong trying to delete API Key.",
  },
} as const;

// How the credential store's failure begins when the keyring is locked and the user did not
// unlock it when asked: that is not a missing key, and asking again at once would only repeat
// the question.
const KEYRING_LOCKED = "The keyring is locked";

export function isKeyringLocked(error: unknown): boolean {
  return String(error).startsWith(KEYRING_LOCKED);
}

// The stored key, or null when there is none. A credential store that cannot be reached fails
// with its own text, so the user learns why instead of being asked for a key again.
export async function getApiKey(provider: string): Promise<string | null> {
  const key = await getPassword(provider, CREDENTIAL_USER);
  return typeof key === "string" ? key : null;
}

export async function setApiKey({ provider, apiKey }: { provider: string; apiKey: string }): Promise<void> {
  try {
    await setPassword(provider, CREDENTIAL_USER, apiKey);
  } catch (error) {
    console.error("Error saving API Key", error);
    throw error;
  }
}

// Fails also when no key is stored.
export function removeApiKey(provider: string): Promise<void> {
  return deletePassword(provider, CREDENTIAL_USER);
}

// The cache's retry rule, except for a locked keyring: each retry would ask for its password again.
function retryUnlessLocked(client: QueryClient) {
  const retry = client.getDefaultOptions().queries?.retry;
  return (failures: number, error: Error): boolean => {
    if (isKeyringLocked(error)) return false;
    if (typeof retry === "function") return retry(failures, error);
    if (typeof retry === "number") return failures < retry;
    return retry ?? failures < 3;
  };
}

export function useApiKey({ provider }: { provider: string }) {
  const queryClient = useQueryClient();
  const key = queryKeys.apiKey(provider);
  const query = useQuery({
    queryKey: key,
    queryFn: () => getApiKey(provider),
    retry: retryUnlessLocked(queryClient),
  });
  const save = useMutation({
    mutationFn: (apiKey: string) => setApiKey({ provider, apiKey }),
    onSuccess: (_data, apiKey) => queryClient.setQueryData(key, apiKey),
  });
  const remove = useMutation({
    mutationFn: () => removeApiKey(provider),
    onSuccess: () => queryClient.setQueryData(key, null),
  });
  return {
    apiKey: query.data ?? null,
    isLoading: query.isLoading,
    error: query.error,
    saveApiKey: (apiKey: string) => save.mutateAsync(apiKey),
    isSavingApiKey: save.isPending,
    deleteApiKey: () => remove.mutateAsync(),
    isDeletingApiKey: remove.isPending,
  };
}
