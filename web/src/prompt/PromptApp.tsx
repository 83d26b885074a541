import { usePrompts } from "../shared/promptHooks";
import { PromptPopup } from "./PromptPopup";

export function PromptApp() {
  const { prompts, isLoading, isError } = usePrompts();
  if (isError) {
    return (
      <div className="m-4 rounded-md border border-destructive bg-destructive/10 p-4 text-sm text-destructive">
        Failed to load prompts. Please reopen the prompt window.
      </div>
    );
  }
  return <PromptPopup prompts={prompts} isLoadingPrompts={isLoading} />;
}
