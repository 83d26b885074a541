import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../ipc/fakeBridge";
import { CREDENTIAL_USER, getApiKey, removeApiKey, setApiKey } from "./apiKey";
import { credential, scriptNative } from "../ipc/scriptedNative";
import { setUpPageTest } from "./testing";

let fake: FakeBridge;
let entries: Map<string, string>;

beforeEach(() => {
  fake = setUpPageTest();
  entries = scriptNative(fake).state.keys;
});

describe("credential helpers", () => {
  it("addresses service = provider, user marrow_quill", async () => {
    expect(await getApiKey("openai")).toBeNull();
    await setApiKey({ provider: "openai", apiKey: "sk-test" });
    expect(entries.get(credential("openai", CREDENTIAL_USER))).toBe("sk-test");
    expect(await getApiKey("openai")).toBe("sk-test");
    await removeApiKey("openai");
    expect(await getApiKey("openai")).toBeNull();
  });

  it("fails to remove a missing key", async () => {
    await expect(removeApiKey("openai")).rejects.toBe("No matching entry found in secure storage");
  });

  it("logs a failed save without the key and passes it on", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.on("plugin:keyring|set_password", () => {
      throw "No Secret Service is running";
    });
    await expect(setApiKey({ provider: "openai", apiKey: "sk-secret" })).rejects.toBe("No Secret Service is running");
    expect(log).toHaveBeenCalledWith("Error saving API Key", "No Secret Service is running");
    expect(JSON.stringify(log.mock.calls)).not.toContain("sk-secret");
  });
});
