// Helpers for the configuration page's tests.
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { configure, render } from "@testing-library/react";
import type { ReactElement, ReactNode } from "react";
import { toast } from "sonner";
import { vi } from "vitest";
import type { FakeBridge } from "../ipc/fakeBridge";
import { setUpPageTest, testQueryClient } from "../shared/testing";
import { ToastHost } from "./ui/ToastHost";

// The page's work runs through promises and timers; on a busy machine it may take a while.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 30_000 });

// A fresh fake bridge and page modules, and no toast left over from an earlier test (the toast
// list outlives the components that show it).
export function setUpConfigTest(): FakeBridge {
  toast.dismiss();
  return setUpPageTest();
}

export function PageFrame({ client, children }: { client: QueryClient; children: ReactNode }) {
  return (
    <QueryClientProvider client={client}>
      {children}
      <ToastHost />
    </QueryClientProvider>
  );
}

// Renders `ui` inside the page's cache and toast host.
export function renderPage(ui: ReactElement, client: QueryClient = testQueryClient()) {
  return { ...render(<PageFrame client={client}>{ui}</PageFrame>), client };
}
