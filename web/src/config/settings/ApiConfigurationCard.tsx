// The service key and the streaming switch.
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { API_KEY_TOASTS, useApiKey } from "../../shared/apiKey";
import { errorText } from "../../shared/errorText";
import type { useSettings } from "../../shared/settings";
import { Button } from "../../shared/ui/Button";
import { ApiKeyReadError } from "../ui/ApiKeyReadError";
import { Input, Label } from "../ui/fields";
import { PreferenceSwitch, SettingsCard, Waiting } from "./parts";

interface ApiConfigurationCardProps {
  // Shared with the update channel switch: one save at a time, and its failure shows under both.
  preferences: ReturnType<typeof useSettings>;
}

export function ApiConfigurationCard({ preferences: { settings, isLoading: isLoadingSettings, updateSetting } }: ApiConfigurationCardProps) {
  const { apiKey, error: apiKeyError, isLoading: isLoadingKey, saveApiKey, isSavingApiKey, deleteApiKey, isDeletingApiKey } = useApiKey({
    provider: "openai",
  });
  const [keyText, setKeyText] = useState("");

  useEffect(() => {
    if (apiKey) setKeyText(apiKey);
  }, [apiKey]);

  const saveKey = () => {
    toast.promise(saveApiKey(keyText), API_KEY_TOASTS.save);
  };
  const deleteKey = () => {
    toast.promise(deleteApiKey(), API_KEY_TOASTS.delete);
  };

  const streamingError = updateSetting.error ? errorText(updateSetting.error) || "Failed to update streaming preference. Please try again." : null;

  return (
    <SettingsCard title="API Configuration" description="Manage your API keys securely">
      {isLoadingKey ? <Waiting>Loading...</Waiting> : null}
      {apiKeyError ? <ApiKeyReadError error={apiKeyError} /> : null}
      <div className="flex flex-col gap-2">
        <Label htmlFor="openai-api-key">OpenAI API Key</Label>
        <Input
          id="openai-api-key"
          type="password"
          className="max-w-md"
          placeholder="sk-..."
          disabled={isLoadingKey}
          value={keyText}
          onChange={(e) => setKeyText(e.target.value)}
        />
        <p className="text-sm text-muted-foreground">Your API key is encrypted and stored securely</p>
        <div className="flex gap-2">
          <Button disabled={isSavingApiKey || keyText === ""} onClick={saveKey}>
            {isSavingApiKey ? "Saving..." : "Save API Key"}
          </Button>
          <Button variant="destructive" disabled={isDeletingApiKey} onClick={deleteKey}>
            {isDeletingApiKey ? "Deleting..." : "Delete API Key"}
          </Button>
        </div>
      </div>

      <hr className="border-border" />
      <PreferenceSwitch
        id="openai-streaming-enabled"
        title="Streaming responses"
        help="Stream partial results when available. Disable this if you prefer to wait for the full response or your account/API key does not support streaming (this can happen, for example, if your organization is not verified)."
        ariaLabel="Toggle OpenAI streaming responses"
        checked={settings.OPENAI_STREAMING_ENABLED}
        onCheckedChange={(on) => updateSetting.mutate({ key: "OPENAI_STREAMING_ENABLED", value: on })}
        busy={isLoadingSettings || updateSetting.isPending}
        saving={updateSetting.isPending}
        failure={streamingError}
      />
    </SettingsCard>
  );
}
