import { useCallback, useMemo, useState } from "react";

// The pieces of a streamed answer and their concatenation.
export function useStreamBuffer() {
  const [parts, setParts] = useState<readonly string[]>([]);
  const stream = useMemo(() => parts.join(""), [parts]);
  const addPart = useCallback((part: string) => {
    if (part) setParts((previous) => [...previous, part]);
  }, []);
  const reset = useCallback(() => setParts([]), []);
  return { parts, stream, addPart, reset };
}
