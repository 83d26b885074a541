import { QueryClientProvider } from "@tanstack/react-query";
import { createRoot } from "react-dom/client";
import { createPageQueryClient } from "../shared/queryClient";
import { ThemeProvider } from "../shared/ThemeProvider";
import { installDragAreas } from "./dragArea";
import { PromptApp } from "./PromptApp";
import { PROMPT_WINDOW } from "./PromptPopup";
import "./prompt.css";

installDragAreas(PROMPT_WINDOW);

createRoot(document.getElementById("root")!).render(
  <QueryClientProvider client={createPageQueryClient()}>
    <ThemeProvider>
      <PromptApp />
    </ThemeProvider>
  </QueryClientProvider>,
);
