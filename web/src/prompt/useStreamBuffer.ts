import { useCallback, useState } from "react";

// The streamed answer so far. Appending joins two strings, which the engine does without copying
// what came before, so a piece costs the same however long the answer has grown.
export function useStreamBuffer() {
  const [stream, setStream] = useState("");
  const addPart = useCallback((part: string) => {
    if (part) setStream((previous) => previous + part);
  }, []);
  const reset = useCallback(() => setStream(""), []);
  return { stream, addPart, reset };
}
