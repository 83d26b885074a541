// The prompt list in the page's cache: read once, changed through the store, shown at once where
// a change can be foreseen and rolled back when it fails.
import { useMutation, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { queryKeys } from "./queryClient";
import { sortPrompts, type NewPrompt, type PromptUpdates, type StoredPrompt } from "./promptSchema";
import { PromptStore, ShortcutNotRegisteredError } from "./promptStore";

function replaceInList(list: StoredPrompt[] | undefined, prompt: StoredPrompt): StoredPrompt[] | undefined {
  if (!list) return list;
  return sortPrompts(list.map((p) => (p.id === prompt.id ? prompt : p)));
}

function restore(queryClient: QueryClient, key: readonly unknown[], value: unknown): void {
  if (value === undefined) queryClient.removeQueries({ queryKey: key, exact: true });
  else queryClient.setQueryData(key, value);
}

// The load problem of the stored list, and the user's way past it.
export function usePromptsLoadProblem() {
  const queryClient = useQueryClient();
  const query = useQuery({
    queryKey: queryKeys.promptsLoadProblem,
    queryFn: () => PromptStore.getInstance().getLoadProblem(),
  });
  const startNewList = useMutation({
    mutationFn: () => PromptStore.getInstance().startNewList(),
    onSuccess: () => {
      queryClient.setQueryData(queryKeys.promptsLoadProblem, null);
      return queryClient.invalidateQueries({ queryKey: queryKeys.prompts, exact: true });
    },
  });
  return { problem: query.data ?? null, startNewList };
}

export function usePrompts() {
  const queryClient = useQueryClient();
  const query = useQuery({
    queryKey: queryKeys.prompts,
    queryFn: () => PromptStore.getInstance().getAllPrompts(),
  });
  const invalidateList = () => queryClient.invalidateQueries({ queryKey: queryKeys.prompts, exact: true });

  const addCreated = (created: StoredPrompt) =>
    queryClient.setQueryData<StoredPrompt[]>(queryKeys.prompts, (old) => sortPrompts([...(old ?? []), created]));
  const createPrompt = useMutation({
    mutationFn: (data: NewPrompt) => PromptStore.getInstance().createPrompt(data),
    onSuccess: (created) => {
      addCreated(created);
      return invalidateList();
    },
    // Saved all the same: the card shows, so that the user fixes the shortcut rather than
    // creating the prompt a second time.
    onError: (error) => {
      if (!(error instanceof ShortcutNotRegisteredError)) return;
      addCreated(error.prompt);
      return invalidateList();
    },
  });

  const showUpdated = (updated: StoredPrompt) => {
    queryClient.setQueryData<StoredPrompt[]>(queryKeys.prompts, (old) => replaceInList(old, updated));
    queryClient.setQueryData(queryKeys.prompt(updated.id), updated);
  };
  const updatePrompt = useMutation({
    mutationFn: ({ id, updates }: { id: string; updates: PromptUpdates }) => PromptStore.getInstance().updatePrompt(id, updates),
    onMutate: async ({ id, updates }) => {
      await queryClient.cancelQueries({ queryKey: queryKeys.prompts, exact: true });
      await queryClient.cancelQueries({ queryKey: queryKeys.prompt(id), exact: true });
      const previousList = queryClient.getQueryData<StoredPrompt[]>(queryKeys.prompts);
      const previousPrompt = queryClient.getQueryData<StoredPrompt>(queryKeys.prompt(id));
      const current = previousList?.find((p) => p.id === id);
      if (current) {
        const optimistic: StoredPrompt = { ...current, ...updates, id, updatedAt: Date.now() };
        queryClient.setQueryData(queryKeys.prompts, replaceInList(previousList, optimistic));
        queryClient.setQueryData(queryKeys.prompt(id), optimistic);
      }
      return { previousList, previousPrompt };
    },
    onError: (error, { id }, context) => {
      // The edit was saved; only its shortcut was refused.
      if (error instanceof ShortcutNotRegisteredError) return showUpdated(error.prompt);
      if (!context) return;
      restore(queryClient, queryKeys.prompts, context.previousList);
      restore(queryClient, queryKeys.prompt(id), context.previousPrompt);
    },
    onSuccess: (updated) => {
      if (updated) showUpdated(updated);
    },
    onSettled: (_data, _error, { id }) =>
      Promise.all([invalidateList(), queryClient.invalidateQueries({ queryKey: queryKeys.prompt(id), exact: true })]),
  });

  const deletePrompt = useMutation({
    mutationFn: (id: string) => PromptStore.getInstance().deletePrompt(id),
    onMutate: async (id) => {
      await queryClient.cancelQueries({ queryKey: queryKeys.prompts, exact: true });
      const previousList = queryClient.getQueryData<StoredPrompt[]>(queryKeys.prompts);
      if (previousList) queryClient.setQueryData(queryKeys.prompts, previousList.filter((p) => p.id !== id));
      return { previousList };
    },
    onError: (_error, _id, context) => {
      if (context) restore(queryClient, queryKeys.prompts, context.previousList);
    },
    onSettled: () => invalidateList(),
  });

  const reorderPrompts = useMutation({
    mutationFn: (ids: string[]) => PromptStore.getInstance().reorderPrompts(ids),
    onSuccess: (list) => {
      queryClient.setQueryData(queryKeys.prompts, sortPrompts(list));
      return invalidateList();
    },
  });

  const prompts = query.data ?? [];
  return {
    prompts,
    isLoading: query.isLoading,
    isError: query.isError,
    error: query.error,
    createPrompt,
    updatePrompt,
    deletePrompt,
    reorderPrompts,
    getPrompt: (id: string) => prompts.find((p) => p.id === id),
    refetch: query.refetch,
  };
}
