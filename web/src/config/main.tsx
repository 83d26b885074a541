import { QueryClientProvider } from "@tanstack/react-query";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { platform } from "../platform/os";
import { createPageQueryClient } from "../shared/queryClient";
import { ThemeProvider } from "../shared/ThemeProvider";
import { App } from "./App";
import { setDisplayPlatform } from "./shortcut/accelerator";
import "./main.css";

platform().then(setDisplayPlatform, (error) => console.error("Failed to read the platform:", error));

const queryClient = createPageQueryClient();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <QueryClientProvider client={queryClient}>
      <ThemeProvider>
        <App />
      </ThemeProvider>
    </QueryClientProvider>
  </StrictMode>,
);
